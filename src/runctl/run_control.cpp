#include "runctl/run_control.h"
