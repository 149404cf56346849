/* A part with two flash banks: a calibration table in the second one. */
MEMORY {
  FLASH (rx)  : ORIGIN = 0x08000000, LENGTH = 512K
  FLASH2 (rx) : ORIGIN = 0x08080000, LENGTH = 512K
  RAM (rwx)   : ORIGIN = 0x20000000, LENGTH = 128K
}
ENTRY(reset)
_stack_top = ORIGIN(RAM) + LENGTH(RAM);
SECTIONS {
  .isr_vector : { KEEP(*(.isr_vector)) } > FLASH
  .text : { *(.text*) } > FLASH
  .rodata : { *(.rodata*) } > FLASH
  .init_array : { KEEP(*(.init_array)) } > FLASH
  .fini_array : { KEEP(*(.fini_array)) } > FLASH
  .data : { *(.data*) } > RAM AT> FLASH
  .bss (NOLOAD) : { *(.bss*) } > RAM
  .noinit (NOLOAD) : { *(.noinit) } > RAM
  .bank2 : { *(.bank2) } > FLASH2
}
