// Everything a user of the messaging platform needs: the interface and its values.
#pragma once

#include "device/messaging/interfaces.h"
#include "device/messaging/property_tags.h"
#include "device/messaging/property_value.h"
#include "device/messaging/ref.h"
#include "device/messaging/status.h"
