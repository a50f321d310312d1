// mvVehicle: a rigid body with one driver, its passengers (the child modules that are
// mvPassengers) and a control record. Each update the driver refills the record; subclasses act
// on what the previous update left there before calling this update, so a control takes effect
// one update after it is written.
#pragma once

#include <vector>

#include "core/mvOrderedSet.h"
#include "physics/mvPhysObj.h"
#include "vehicles/mvController.h"

class mvVehicle : public mvPhysObj {
public:
    explicit mvVehicle(mvModule* owner);

    const char* className() const override { return "mvVehicle"; }
    static const mvMembers<mvVehicle>& members();
    const mvMemberTable* memberTable() const override { return &members(); }
    static const mvEventTable& declaredEvents();
    const mvEventTable* eventTable() const override { return &declaredEvents(); }

    // A passenger child is recorded, told its vehicle and announced ("passengerEnter") before it
    // is linked; removing one tells it and fires "passengerExit".
    void addChild(mvModule* child) override;
    void removeChild(mvModule* child) override;
    // Unseats the driver ("driverChange" with null) while the vehicle is whole, then the body's.
    void destroy() override;
    // The driver's fillControls with the control record, then the body's update.
    bool update(float dt) override;

    // Unseats the current driver, stores the new one (null allowed), fires "driverChange" (old,
    // new) and seats the new one. A driver that drives another vehicle leaves it first.
    virtual void setDriver(mvDriver* driver);

    mvDriver* driver() const { return m_driver.get(); }
    // The passengers still alive, in the order they entered.
    std::vector<mvPassenger*> passengers() const;

    mvVehicleControls controls;

private:
    mvWeak<mvDriver> m_driver;
    mvOrderedSet<mvPassenger, mvWeak<mvPassenger>> m_passengers;
};
