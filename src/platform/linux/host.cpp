#include "platform/linux/host.h"
