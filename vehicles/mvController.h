// Controllers and the control record: a controlled object owns a control buffer whose layout a
// type code names and hands it to its controller once per update; drivers and passengers are the
// mix-ins of modules that drive or ride in a vehicle.
#pragma once

#include <cstdint>

#include "script/mvWeak.h"

class mvModule;
class mvVehicle;

// Control layouts, compared whole. Each is a packed run of little-endian fields.
namespace mvControlType {
constexpr uint32_t Vehicle = 0x10000;    // no buffer
constexpr uint32_t Car = 0x10100;        // 5 f32
constexpr uint32_t Airplane = 0x10200;   // 6 f32
constexpr uint32_t AutoPilot = 0x10210;  // 4 f32
constexpr uint32_t Weapon = 0x20000;     // 2 bytes
constexpr uint32_t Turret = 0x30100;     // 3 f32
} // namespace mvControlType

// The buffer length of a layout; 0 for a code that names none.
uint32_t controlLength(uint32_t typeCode);

// A vehicle's control record. The vehicle owns the buffer.
struct mvVehicleControls {
    uint32_t typeCode = mvControlType::Vehicle;
    uint8_t* buffer = nullptr;
    uint32_t lengthInBytes = 0;
};

class mvController {
public:
    virtual ~mvController() = default;
    // Writes the controls of layout typeCode into buffer (length bytes, owned by the caller).
    // A controller writes only the layouts it knows. The base writes nothing.
    virtual void fillControls(mvModule* object, uint32_t typeCode, uint8_t* buffer, int32_t length, float dt);
    // The controlled object hands back what it applied, in the same layout. The base ignores it.
    virtual void reportControls(mvModule* object, uint32_t typeCode, uint8_t* buffer, int32_t length, float dt);
};

// A controller that can drive a vehicle. The vehicle is held by handle; the module that is the
// driver calls leaveVehicle from its destroy, while it is whole.
class mvDriver : public mvController {
public:
    // Records the vehicle (null allowed). Only mvVehicle::setDriver calls it.
    virtual void setDrivenVehicle(mvVehicle* vehicle);
    // Wakes the driven vehicle, when there is one.
    void activateVehicle();
    mvVehicle* drivenVehicle() const;
    // Unseats this driver from the vehicle it drives (that vehicle fires "driverChange").
    void leaveVehicle();

private:
    mvWeak<mvVehicle> m_drivenVehicle;
};

// A module that can ride in a vehicle: being the vehicle's child makes it a passenger.
class mvPassenger {
public:
    virtual ~mvPassenger() = default;
    // Records the vehicle (null allowed). The vehicle calls it as the passenger enters and leaves.
    virtual void setVehicle(mvVehicle* vehicle);
    mvVehicle* vehicle() const;

private:
    mvWeak<mvVehicle> m_vehicle;
};
