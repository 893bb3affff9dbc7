#include "files/text_files.h"
