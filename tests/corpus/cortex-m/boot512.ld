/* An application behind a 512-byte bootloader. */
MEMORY {
  FLASH (rx) : ORIGIN = 0x00000200, LENGTH = 127K
  RAM (rwx)  : ORIGIN = 0x20000000, LENGTH = 16K
}
INCLUDE sections.ld
