/* Flash at the start of the bank, nothing below it: data copied from flash at start-up. */
MEMORY {
  FLASH (rx) : ORIGIN = 0x08000000, LENGTH = 256K
  RAM (rwx)  : ORIGIN = 0x20000000, LENGTH = 64K
}
INCLUDE sections.ld
