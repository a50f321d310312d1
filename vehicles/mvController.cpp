/*
 * Supplies buffer lengths for the control layouts, the do-nothing controller defaults and the weak
 * links from drivers and passengers to their vehicle. Since the links are weak, callers must
 * expect null once the vehicle is gone.
 */
#include "vehicles/mvController.h"

#include "vehicles/mvVehicle.h"

uint32_t controlLength(uint32_t typeCode) {
    switch (typeCode) {
    case mvControlType::Car: return 20;
    case mvControlType::Airplane: return 24;
    case mvControlType::AutoPilot: return 16;
    case mvControlType::Weapon: return 2;
    case mvControlType::Turret: return 12;
    default: return 0;
    }
}

void mvController::fillControls(mvModule*, uint32_t, uint8_t*, int32_t, float) {}

void mvController::reportControls(mvModule*, uint32_t, uint8_t*, int32_t, float) {}

void mvDriver::setDrivenVehicle(mvVehicle* vehicle) { m_drivenVehicle = mvWeak<mvVehicle>(vehicle); }

void mvDriver::activateVehicle() {
    if (mvVehicle* vehicle = m_drivenVehicle.get()) vehicle->activate();
}

mvVehicle* mvDriver::drivenVehicle() const { return m_drivenVehicle.get(); }

void mvDriver::leaveVehicle() {
    mvVehicle* vehicle = m_drivenVehicle.get();
    // Unseats only while the vehicle still names this driver, so a successor already seated is not
    // thrown out.
    if (vehicle && vehicle->driver() == this) vehicle->setDriver(nullptr);
    m_drivenVehicle.reset();
}

void mvPassenger::setVehicle(mvVehicle* vehicle) { m_vehicle = mvWeak<mvVehicle>(vehicle); }

mvVehicle* mvPassenger::vehicle() const { return m_vehicle.get(); }
