@ A small Cortex-M program with the sections a firmware build has: a vector table, code,
@ read-only data, constructor and destructor tables, initialised and zeroed data, data that
@ survives a reset, and a table for a second flash bank. It only has to link, not to run.
    .syntax unified
    .cpu cortex-m4
    .thumb

    .section .isr_vector,"a",%progbits
    .word _stack_top
    .word reset + 1
    .rept 14
    .word fault + 1
    .endr

    .text
    .global reset
    .thumb_func
reset:
    ldr r0, =counter
    ldr r1, [r0]
    adds r1, r1, #1
    str r1, [r0]
    bl blink
    b reset

    .thumb_func
fault:
    b fault

    .thumb_func
blink:
    ldr r2, =message
    ldrb r3, [r2]
    bx lr
    .ltorg
    .balign 4
    .space 1500, 0xA5          @ code enough for several dozen records

    .section .rodata
message:
    .asciz "Quelvar test firmware"
    .balign 4
table:
    .word 1, 2, 3, 5, 8, 13, 21, 34

    .section .init_array,"aw",%init_array
    .word reset + 1
    .section .fini_array,"aw",%fini_array
    .word fault + 1

    .data
    .balign 16                 @ padding before .data where it loads where it runs: not sent
counter:
    .word 0x12345678, 0x9ABCDEF0, 0x0BADCAFE

    .bss
    .space 256

    .section .noinit,"aw",%nobits
    .space 64

    .section .bank2,"a",%progbits
calibration:
    .word 0xCA11B8A7, 0x00010002, 0x00030004
