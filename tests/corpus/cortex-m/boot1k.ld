/* An application behind a 1 KiB bootloader: the bootloader's flash must not be written. */
MEMORY {
  FLASH (rx) : ORIGIN = 0x08000400, LENGTH = 255K
  RAM (rwx)  : ORIGIN = 0x20000000, LENGTH = 64K
}
INCLUDE sections.ld
