#include "platform/sim/simulated_pc.h"
