#pragma once
// The machine as the program sees it: every DOS and PC service it calls, one bundle of
// references handed to each subsystem. Nothing of the program reaches the machine otherwise.

#include "platform/dos_files.h"
#include "platform/dos_system.h"
#include "platform/io_ports.h"
#include "platform/keyboard_bios.h"
#include "platform/machine.h"
#include "platform/printer_bios.h"
#include "platform/system_bios.h"
#include "platform/video_bios.h"

namespace kvelit::platform {

struct Platform {
  DosFiles& files;
  DosSystem& system;
  VideoBios& video;
  KeyboardBios& keyboard;
  IoPorts& ports;
  PrinterBios& printer;
  LowMemory& memory;
  SystemBios& bios;
};

}  // namespace kvelit::platform
