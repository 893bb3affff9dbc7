#pragma once
// What the disk may take for granted about the file system that holds drive C's directory.

namespace kvelit::platform::linux_host {

struct FileSystemTraits {
  // A file system of this machine alone (ext4, XFS, Btrfs, F2FS, tmpfs, ramfs): every change of
  // it goes through this kernel, so the kernel's change notices and file times tell all of it.
  // On a network or user-space file system another machine or process may change it unseen.
  bool local = false;
  // Names in the directory match only byte for byte: a lookup finds no entry whose listed name
  // differs from the one asked for (no case folding).
  bool exactNames = false;
  // The files live in memory alone (tmpfs, ramfs): nothing of them survives a power cut
  // whatever is done, so there is nothing to put on a disk.
  bool inMemory = false;
};

// `directoryFd` may be an O_PATH descriptor; then nothing is known of its names.
FileSystemTraits fileSystemOf(int directoryFd);

}  // namespace kvelit::platform::linux_host
