#include "splitter/kvelit.h"
