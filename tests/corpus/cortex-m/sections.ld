/* The sections of a Cortex-M firmware as vendors' scripts place them: everything that
   keeps its value in flash, .data in RAM loaded from flash, .bss and .noinit in RAM only.
   The second bank's table goes with the read-only data when the part has one bank. */
ENTRY(reset)
_stack_top = ORIGIN(RAM) + LENGTH(RAM);
SECTIONS {
  .isr_vector : { KEEP(*(.isr_vector)) } > FLASH
  .text : { *(.text*) } > FLASH
  .rodata : { *(.rodata*) *(.bank2) } > FLASH
  .init_array : { KEEP(*(.init_array)) } > FLASH
  .fini_array : { KEEP(*(.fini_array)) } > FLASH
  .data : { *(.data*) } > RAM AT> FLASH
  .bss (NOLOAD) : { *(.bss*) } > RAM
  .noinit (NOLOAD) : { *(.noinit) } > RAM
}
