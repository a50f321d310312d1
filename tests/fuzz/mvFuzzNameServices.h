// Name services for fuzz targets: every look-up fails and is counted, so no input reaches the
// network.
#pragma once

#include <string>

#include "platform/mvNet.h"

class mvFuzzNameServices : public mvNameServices {
public:
    int32_t hostByName(const std::string&, mvHostEntry&) override
    {
        ++lookups;
        return WSAHOST_NOT_FOUND;
    }
    int32_t hostByAddress(uint32_t, std::string&) override
    {
        ++lookups;
        return WSAHOST_NOT_FOUND;
    }
    bool localHostName(std::string& name) override
    {
        name = "fuzz";
        return true;
    }
    bool protocolFromDatabase(const std::string&, int32_t&) override { return false; }
    int lookups = 0;
};
