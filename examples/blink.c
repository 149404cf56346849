/* A small firmware for a Cortex-M module: vector table, start-up code, a CRC table and a
 * main loop that blinks an LED and reports over a UART. Only its bytes matter to the
 * loader; README.md here says how blink.S19 was made from it. */
#include <stdint.h>

#define REG(address) (*(volatile uint32_t*)(address))
#define RCC_AHB1ENR REG(0x40023830u)
#define GPIOA_MODER REG(0x40020000u)
#define GPIOA_ODR REG(0x40020014u)
#define USART2_SR REG(0x40004400u)
#define USART2_DR REG(0x40004404u)
#define USART2_BRR REG(0x40004408u)
#define USART2_CR1 REG(0x4000440Cu)
#define SYST_CSR REG(0xE000E010u)
#define SYST_RVR REG(0xE000E014u)

extern uint32_t _sidata, _sdata, _edata, _sbss, _ebss, _estack;

/* Changed in SysTick_Handler and polled in Wait; without volatile the compiler could read it once
   and spin forever. */
static volatile uint32_t ticks;
static uint32_t crcTable[256];
static const char banner[] = "blink 1.0 ready\r\n";

/* Each entry is one byte value taken through eight shift steps, low bit first: 128 shifts down to
   1 in seven steps, and the eighth gives 0xEDB88320. */
static void BuildCrcTable(void) {
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        crcTable[n] = c;
    }
}

/* Needs BuildCrcTable to have run. An empty input gives 0, as the two inversions cancel. */
static uint32_t Crc32(const uint8_t* data, uint32_t length) {
    uint32_t crc = 0xFFFFFFFFu;
    while (length--)
        crc = crcTable[(crc ^ *data++) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

static void Put(char c) {
    while ((USART2_SR & (1u << 7)) == 0) {
    }
    USART2_DR = (uint32_t)c;
}

static void PutText(const char* text) {
    while (*text)
        Put(*text++);
}

static void PutHex(uint32_t value) {
    for (int shift = 28; shift >= 0; shift -= 4)
        Put("0123456789ABCDEF"[(value >> shift) & 0xFu]);
}

void SysTick_Handler(void) {
    ++ticks;
}

static void Wait(uint32_t ms) {
    const uint32_t start = ticks;
    /* The unsigned difference survives the counter's wrap: from 0xFFFFFFFE to 3 is 5 ticks. */
    while (ticks - start < ms) {
    }
}

int main(void) {
    RCC_AHB1ENR |= 1u;
    GPIOA_MODER = (GPIOA_MODER & ~(3u << 10)) | (1u << 10);
    USART2_BRR = 0x8B;
    USART2_CR1 = (1u << 13) | (1u << 3);
    /* The counter runs from the reload value down through 0, so a tick takes 16000 clocks. */
    SYST_RVR = 16000u - 1u;
    SYST_CSR = 7u;
    BuildCrcTable();
    PutText(banner);
    PutText("crc ");
    /* Leaves out the terminating NUL: 17 of the 18 bytes are summed. */
    PutHex(Crc32((const uint8_t*)banner, sizeof banner - 1));
    PutText("\r\n");
    for (;;) {
        GPIOA_ODR ^= 1u << 5;
        Wait(500);
    }
}

/* Must fill initialised data and zero the rest before main, which relies on ticks starting at 0.
   Only the linker symbols' addresses are meaningful, and both loops move whole words. */
void Reset_Handler(void) {
    uint32_t* source = &_sidata;
    for (uint32_t* target = &_sdata; target < &_edata;)
        *target++ = *source++;
    for (uint32_t* target = &_sbss; target < &_ebss;)
        *target++ = 0;
    main();
    for (;;) {
    }
}

void Default_Handler(void) {
    for (;;) {
    }
}

/* The core takes entry 0 as the initial stack pointer and entry 1 as the reset address; SysTick
   must stay at 15. Entries 16 to 31 are null. */
__attribute__((section(".isr_vector"), used)) void (*const vectors[32])(void) = {
    (void (*)(void))&_estack, Reset_Handler, Default_Handler, Default_Handler,
    Default_Handler,          Default_Handler, Default_Handler, 0,
    0,                        0,             0,               Default_Handler,
    Default_Handler,          0,             Default_Handler, SysTick_Handler,
};
