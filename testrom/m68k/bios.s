| Stand-in BIOS (mapped at 0xC00000).
|
| At reset its vectors are mapped at address 0. It clears work RAM, counts the start in backup
| RAM, checks the game header, maps the game's vectors and the cartridge fix tiles and jumps to
| the game's entry point. Without a valid game the backdrop turns red and the BIOS waits.

    .include "vexa.inc"

    .text
vectors:
    .long STACK_TOP                 | 0: initial stack pointer
    .long bios_reset                | 1: initial program counter
    .rept 30
    .long bios_fault                | every exception: nothing is expected while the BIOS runs
    .endr

    .org 0x80
    .ascii "VEXA STAND-IN BIOS"

    .org 0x400
bios_reset:
    move.w  #0x2700,sr
    lea     STACK_TOP,sp
    move.b  d0,REG_WATCHDOG
    move.b  d0,SYS_BIOS_VECTORS     | a watchdog reset may come with the game's vectors mapped
    move.b  d0,SYS_PAL_BANK0
    move.b  d0,SYS_BOARD_FIX

    lea     WORK_RAM,a0             | clear work RAM up to the stack
    move.w  #(STACK_TOP - WORK_RAM) / 4 - 1,d0
1:  clr.l   (a0)+
    dbra    d0,1b
    move.b  d0,REG_WATCHDOG

    move.b  d0,SYS_BRAM_UNLOCK      | count this start in backup RAM
    cmp.l   #0x56455841,BRAM_SIGNATURE
    beq     2f
    move.l  #0x56455841,BRAM_SIGNATURE
    clr.w   BRAM_BOOTS
    clr.l   BRAM_HISCORE
2:  addq.w  #1,BRAM_BOOTS
    move.b  d0,SYS_BRAM_LOCK

    cmp.l   #0x56455841,HEADER_MAGIC        | "VEXA"
    bne     no_game
    cmp.l   #0x47414D45,HEADER_MAGIC + 4    | "GAME"
    bne     no_game
    move.b  d0,SYS_GAME_VECTORS
    move.b  d0,SYS_CART_FIX
    move.l  HEADER_ENTRY,a0
    jmp     (a0)

no_game:
    move.w  #0x0F00,BACKDROP        | red
1:  move.b  d0,REG_WATCHDOG
    bra     1b

bios_fault:
    move.w  #0x0F0F,BACKDROP        | magenta; the watchdog restarts the machine
    bra     bios_fault
