| Stand-in game program "corvane" (program ROM, 3 MB).
|
| Note: in this assembler "|" starts a comment; combine bits with "+".
|
| What it shows: a title and a status display in the fix layer; a backdrop whose colour changes
| in bands at raster interrupts every 24 lines; a field of rocks (two chained sprites each,
| 4-frame auto-animation) drifting down; an emblem of four chained sprites that shrinks and grows;
| an 8-frame auto-animated beacon; a half-transparent cloud; a fixed opaque test tile; and the
| players' ships, each moved by its player's joystick and firing with A (each shot scores 10,
| BCD, for that player).
| Holding B shows palette bank 1 (red and blue swapped). Sound commands go to the Z80 and its
| replies are shown. The calendar is read every frame; backup RAM keeps the best score and the
| memory card the last score. Every 128 frames the game switches the ROM bank it reads its
| bank message from.
|
| Image layout: 0x000000 vectors, 0x000100 header, 0x000200 code, 0x014770 line-A stub,
| 0x064B58/0x064B7E the two sites the loader patches, 0x100000 bank 0, 0x200000 bank 1.

    .include "vexa.inc"

| ---- Work RAM -------------------------------------------------------------------------------
    .equ VBL_FLAG,      WORK_RAM + 0x000    | byte: set by the vertical blank
    .equ PREV_P1,       WORK_RAM + 0x001    | byte: player 1 port of the previous frame
    .equ FRAME,         WORK_RAM + 0x002    | word: frames since start
    .equ BAND,          WORK_RAM + 0x004    | word: raster band of the current frame
    .equ LAST_CMD,      WORK_RAM + 0x006    | byte: last sound command
    .equ LAST_REPLY,    WORK_RAM + 0x007    | byte: its reply
    .equ PING_REPLY,    WORK_RAM + 0x008    | byte: reply to the start-up ping
    .equ TIMER_REPLY,   WORK_RAM + 0x009    | byte: reply to the last timer query
    .equ PATCH_A,       WORK_RAM + 0x00A    | byte: 0 when the first patch site was patched
    .equ PATCH_B,       WORK_RAM + 0x00B
    .equ CARD_SHADOW,   WORK_RAM + 0x00C    | long: score last written to the card
    .equ CAL_BUF,       WORK_RAM + 0x010    | 6 bytes: sec min hour day wday|month<<4 year
    .equ PREV_P2,       WORK_RAM + 0x016    | byte: player 2 port of the previous frame
    .equ BULLETS,       WORK_RAM + 0x040    | 4 x (active, sx, sy, pad) words, player 1's
    .equ BULLETS2,      WORK_RAM + 0x060    | player 2's, right after (both move as one list)
    .equ ROCKS,         WORK_RAM + 0x080    | 6 x (x, y, dx, dy) words
    .equ TEXT_BUF,      WORK_RAM + 0x100    | 64 bytes
    .equ SPR_SHRINK,    WORK_RAM + 0x200    | shadow of the per-sprite words, uploaded
    .equ SPR_Y,         WORK_RAM + 0x260    | at each vertical blank (48 words each)
    .equ SPR_X,         WORK_RAM + 0x2C0

    .equ SCORE,         0x101BA4            | player 1 score, 4 BCD bytes, most significant first
    .equ SCORE_P2,      0x101BA8            | player 2
    .equ SHIP,          0x103800            | player 1's ship block, in the title's units:
    .equ SHIP_Y,        SHIP + 0x08         | Y 536..744
    .equ SHIP_X,        SHIP + 0x0C         | X 536..808
    .equ SHIP_SPEED,    SHIP + 0x18         | 384 per pixel per frame
    .equ SHIP2,         0x104400            | player 2's, the same layout
    .equ SHIP2_Y,       SHIP2 + 0x08
    .equ SHIP2_X,       SHIP2 + 0x0C
    .equ SHIP2_SPEED,   SHIP2 + 0x18
    .equ OFS_Y,         0x08
    .equ OFS_X,         0x0C

| ---- Constants ------------------------------------------------------------------------------
    .equ N_SPRITES,     33
    .equ SPR_SHIP,      1
    .equ SPR_BULLET,    2                   | 2..5
    .equ SPR_ROCK,      6                   | 6..17, pairs
    .equ SPR_EMBLEM,    18                  | 18..21
    .equ SPR_BEACON,    22
    .equ SPR_TEST,      23
    .equ SPR_CLOUD,     24                  | 24..27
    .equ SPR_SHIP2,     28
    .equ SPR_BULLET2,   29                  | 29..32
    .equ FULL_SIZE,     0x0FFF              | shrink word: horizontal 15, vertical 255

    .equ RASTER_STEP,   24                  | lines between raster interrupts
    .equ RASTER_RELOAD, RASTER_STEP * 384 - 3
    .equ MODE_VALUE,    0x0700 + 0x80 + 0x40 + 0x10  | animation every 8 frames; raster on,
                                            | reloaded at each interrupt and each frame end
    .equ SHIP_X0,       664
    .equ SHIP_Y0,       680
    .equ SHIP2_X0,      600
    .equ SHIP_STEP,     2

    .equ SND_PING,      0x01
    .equ SND_TIMER,     0x02
    .equ SND_BANK,      0x03
    .equ SND_SHOT,      0x10
    .equ SND_B,         0x11
    .equ SND_TUNE_ON,   0x20

    .text
| ---- Vectors (the BIOS maps them in at start) -----------------------------------------------
vectors:
    .long STACK_TOP
    .long BIOS_BASE + 0x400         | a watchdog reset restarts through the BIOS
    .rept 8
    .long game_fault                | 2..9
    .endr
    .long line_a_stub               | 10 line-A: where a loaded machine state points it anyway
    .rept 13
    .long game_fault                | 11..23
    .endr
    .long ignore_irq                | 24 spurious
    .long vblank                    | 25 level 1: vertical blank
    .long raster                    | 26 level 2: raster
    .rept 5
    .long ignore_irq                | 27..31
    .endr

    .org HEADER_MAGIC
    .ascii "VEXAGAME"
    .long game_start
    .ascii "CORVANE STAND-IN"

    .org 0x200
| ---- Start ----------------------------------------------------------------------------------
game_start:
    move.w  #0x2700,sr
    lea     STACK_TOP,sp
    move.b  d0,REG_WATCHDOG
    bsr     init_palettes
    bsr     init_sprite_tiles
    bsr     clear_fix
    bsr     init_state
    bsr     check_patches
    moveq   #SND_PING,d0
    bsr     sound_send
    move.b  d0,PING_REPLY
    moveq   #SND_TUNE_ON,d0
    bsr     sound_send
    moveq   #SND_BANK,d0
    bsr     sound_send
    bsr     draw_static_text
    bsr     compute_sprites
    bsr     upload_sprites
    move.w  #RASTER_RELOAD >> 16,TIMER_HIGH
    move.w  #RASTER_RELOAD & 0xFFFF,TIMER_LOW
    move.w  #MODE_VALUE,VIDEO_MODE
    move.w  #0x2000,sr              | interrupts on

main_loop:
1:  tst.b   VBL_FLAG
    beq     1b
    clr.b   VBL_FLAG
    move.b  d0,REG_WATCHDOG
    bsr     game_input
    bsr     update_bullets
    bsr     update_rocks
    bsr     compute_sprites
    bsr     select_bank
    bsr     read_calendar
    bsr     draw_status
    bsr     save_records
    bra     main_loop

| ---- Interrupts -----------------------------------------------------------------------------
| Vertical blank: put up the sprites computed last frame, restart the backdrop bands.
vblank:
    movem.l d0/a0,-(sp)
    move.w  backdrop_gradient,BACKDROP
    clr.w   BAND
    bsr     upload_sprites
    addq.w  #1,FRAME
    st      VBL_FLAG
    movem.l (sp)+,d0/a0
    rte

| Raster: next backdrop colour; the band is drawn from the line after the interrupt on.
raster:
    movem.l d0/a0,-(sp)
    move.w  BAND,d0
    addq.w  #1,d0
    cmp.w   #10,d0
    bhi     1f
    move.w  d0,BAND
    add.w   d0,d0
    lea     backdrop_gradient,a0
    move.w  0(a0,d0.w),BACKDROP
1:  movem.l (sp)+,d0/a0
    rte

ignore_irq:
    rte

game_fault:
    move.w  #0x0F0F,BACKDROP        | magenta; the watchdog restarts the machine
    bra     game_fault

| ---- Set-up ---------------------------------------------------------------------------------
| Palette tables: (number, 16 words)..., 0xFFFF; bank 1 holds the alternate colours.
init_palettes:
    move.b  d0,SYS_PAL_BANK1
    lea     palettes_bank1,a0
    bsr     load_palettes
    move.b  d0,SYS_PAL_BANK0
    lea     palettes_bank0,a0
    bsr     load_palettes
    move.w  backdrop_gradient,BACKDROP
    rts

load_palettes:
1:  move.w  (a0)+,d0
    cmp.w   #0xFFFF,d0
    beq     3f
    lsl.w   #5,d0
    lea     PALETTE,a1
    add.w   d0,a1
    moveq   #15,d1
2:  move.w  (a0)+,(a1)+
    dbra    d1,2b
    bra     1b
3:  move.w  backdrop_gradient,PALETTE + 0x1FFE
    rts

| Sprite tile maps: (sprite, count, first tile, tile step, attributes)..., 0xFFFF.
| All 32 slots of each sprite are written; slots past the count get the blank tile 0, which is
| also what lines beyond a vertically shrunk picture show.
init_sprite_tiles:
    move.w  #1,VRAM_MOD
    lea     sprite_maps,a0
1:  move.w  (a0)+,d0                | sprite
    cmp.w   #0xFFFF,d0
    beq     4f
    lsl.w   #6,d0
    move.w  d0,VRAM_ADDR
    move.w  (a0)+,d1                | count
    move.w  (a0)+,d2                | first tile
    move.w  (a0)+,d3                | step
    move.w  (a0)+,d4                | attributes
    moveq   #31,d5
2:  tst.w   d1
    beq     3f
    move.w  d2,VRAM_DATA
    move.w  d4,VRAM_DATA
    add.w   d3,d2
    subq.w  #1,d1
    dbra    d5,2b
    bra     1b
3:  clr.w   VRAM_DATA
    clr.w   VRAM_DATA
    dbra    d5,2b
    bra     1b
4:  rts

    .macro  map sprite, count, first, step, attr
    .word   \sprite, \count, \first, \step, \attr
    .endm
sprite_maps:
    map     SPR_SHIP, 1, 1, 0, 16 << 8
    map     SPR_BULLET + 0, 1, 2, 0, 19 << 8
    map     SPR_BULLET + 1, 1, 2, 0, 19 << 8
    map     SPR_BULLET + 2, 1, 2, 0, 19 << 8
    map     SPR_BULLET + 3, 1, 2, 0, 19 << 8
    .irp    n, 0, 2, 4, 6, 8, 10            | rocks: left column 8/12, right column 16/20
    map     SPR_ROCK + \n, 2, 8, 4, (17 << 8) + 4
    map     SPR_ROCK + \n + 1, 2, 16, 4, (17 << 8) + 4
    .endr
    map     SPR_EMBLEM + 0, 4, 32, 1, 18 << 8
    map     SPR_EMBLEM + 1, 4, 36, 1, 18 << 8
    map     SPR_EMBLEM + 2, 4, 40, 1, 18 << 8
    map     SPR_EMBLEM + 3, 4, 44, 1, 18 << 8
    map     SPR_BEACON, 1, 48, 0, (22 << 8) + 8
    map     SPR_TEST, 1, 56, 0, 21 << 8
    map     SPR_CLOUD + 0, 1, 64, 0, 20 << 8
    map     SPR_CLOUD + 1, 1, 65, 0, 20 << 8
    map     SPR_CLOUD + 2, 1, 66, 0, 20 << 8
    map     SPR_CLOUD + 3, 1, 67, 0, 20 << 8
    map     SPR_SHIP2, 1, 1, 0, 16 << 8
    map     SPR_BULLET2 + 0, 1, 2, 0, 19 << 8
    map     SPR_BULLET2 + 1, 1, 2, 0, 19 << 8
    map     SPR_BULLET2 + 2, 1, 2, 0, 19 << 8
    map     SPR_BULLET2 + 3, 1, 2, 0, 19 << 8
    .word   0xFFFF

clear_fix:
    move.w  #1,VRAM_MOD
    move.w  #VRAM_FIX,VRAM_ADDR
    move.w  #40 * 32 - 1,d0
1:  move.w  #0x20,VRAM_DATA
    dbra    d0,1b
    rts

init_state:
    move.b  #0xFF,PREV_P1
    move.b  #0xFF,PREV_P2
    clr.w   FRAME
    clr.l   SCORE
    clr.l   SCORE_P2
    move.l  #0xFFFFFFFF,CARD_SHADOW
    move.w  #SHIP_X0,SHIP_X
    move.w  #SHIP_Y0,SHIP_Y
    move.w  #SHIP_STEP * 384,SHIP_SPEED
    move.w  #SHIP2_X0,SHIP2_X
    move.w  #SHIP_Y0,SHIP2_Y
    move.w  #SHIP_STEP * 384,SHIP2_SPEED
    lea     BULLETS,a0
    moveq   #8 * 4 - 1,d0
1:  clr.w   (a0)+
    dbra    d0,1b
    lea     rock_start,a0
    lea     ROCKS,a1
    moveq   #6 * 4 - 1,d0
2:  move.w  (a0)+,(a1)+
    dbra    d0,2b
    rts

rock_start:                         | x (0..239), y (0..255), dx, dy
    .word   10, 0, 1, 1
    .word   60, 40, 0, 2
    .word   110, 90, -1, 1
    .word   160, 130, 1, 2
    .word   200, 170, -1, 1
    .word   230, 210, 0, 1

| The loader patches the first word of each site into a branch past the "missing" answer.
check_patches:
    jsr     patch_site_a
    move.b  d0,PATCH_A
    jsr     patch_site_b
    move.b  d0,PATCH_B
    rts

| ---- Sound ----------------------------------------------------------------------------------
| d0.b = command; returns the reply in d0.b (0 when the Z80 does not answer).
sound_send:
    move.b  d0,LAST_CMD
    move.b  d0,REG_SOUND
    move.w  #1000,d1
1:  move.b  REG_SOUND,d0
    bmi     2f                      | replies have bit 7 set once the command was taken
    dbra    d1,1b
    moveq   #0,d0
2:  move.b  d0,LAST_REPLY
    rts

| ---- Per-frame logic ------------------------------------------------------------------------
game_input:
    move.b  REG_P1,d2               | held, active low
    move.b  PREV_P1,d3
    move.b  d2,PREV_P1
    move.b  d2,d4
    not.b   d4
    and.b   d3,d4                   | d4: newly pressed, active high

    lea     SHIP,a1
    bsr     move_ship
    btst    #5,d2                   | B held: palette bank 1
    bne     9f
    move.b  d0,SYS_PAL_BANK1
    bra     10f
9:  move.b  d0,SYS_PAL_BANK0
10: btst    #5,d4
    beq     11f
    move.w  d4,-(sp)
    moveq   #SND_B,d0
    bsr     sound_send
    move.w  (sp)+,d4
11: btst    #4,d4                   | A newly pressed: fire
    beq     14f
    lea     BULLETS,a0
    lea     SHIP,a1
    lea     SCORE + 4,a2
    bsr     fire
    tst.b   d0
    beq     14f
    moveq   #SND_SHOT,d0
    bsr     sound_send
14: move.w  FRAME,d0                | every 64 frames ask the Z80 for its timer count
    and.w   #63,d0
    bne     15f
    moveq   #SND_TIMER,d0
    bsr     sound_send
    move.b  d0,TIMER_REPLY
15: move.b  REG_P2,d2               | player 2: moves and fires, silently
    move.b  PREV_P2,d3
    move.b  d2,PREV_P2
    move.b  d2,d4
    not.b   d4
    and.b   d3,d4
    lea     SHIP2,a1
    bsr     move_ship
    btst    #4,d4
    beq     16f
    lea     BULLETS2,a0
    lea     SHIP2,a1
    lea     SCORE_P2 + 4,a2
    bsr     fire
16: rts

| d2 held buttons (active low), a1 ship block: moves the ship within the play area.
move_ship:
    move.w  OFS_X(a1),d0
    move.w  OFS_Y(a1),d1
    btst    #0,d2
    bne     1f
    subq.w  #SHIP_STEP,d1
1:  btst    #1,d2
    bne     2f
    addq.w  #SHIP_STEP,d1
2:  btst    #2,d2
    bne     3f
    subq.w  #SHIP_STEP,d0
3:  btst    #3,d2
    bne     4f
    addq.w  #SHIP_STEP,d0
4:  cmp.w   #536,d0                 | keep within the play area
    bge     5f
    move.w  #536,d0
5:  cmp.w   #808,d0
    ble     6f
    move.w  #808,d0
6:  cmp.w   #536,d1
    bge     7f
    move.w  #536,d1
7:  cmp.w   #744,d1
    ble     8f
    move.w  #744,d1
8:  move.w  d0,OFS_X(a1)
    move.w  d1,OFS_Y(a1)
    rts

| a0 the player's 4 bullets, a1 ship block, a2 the end of the player's score: starts a bullet
| at the ship and adds 10 to the score. d0.b = 0 when all four are in flight.
fire:
    moveq   #3,d0
1:  tst.w   (a0)
    beq     2f
    addq.l  #8,a0
    dbra    d0,1b
    moveq   #0,d0
    rts
2:  move.w  #1,(a0)
    move.w  OFS_X(a1),d0
    sub.w   #520,d0
    move.w  d0,2(a0)
    move.w  OFS_Y(a1),d0
    sub.w   #536 + 14,d0
    move.w  d0,4(a0)
    lea     bcd_ten + 4,a1          | score += 10 (BCD)
    and.b   #0xEF,ccr               | clear X
    abcd    -(a1),-(a2)
    abcd    -(a1),-(a2)
    abcd    -(a1),-(a2)
    abcd    -(a1),-(a2)
    moveq   #1,d0
    rts

bcd_ten:
    .byte   0x00, 0x00, 0x00, 0x10

update_bullets:
    lea     BULLETS,a0              | both players' lists
    moveq   #7,d0
1:  tst.w   (a0)
    beq     2f
    subq.w  #4,4(a0)
    cmp.w   #-16,4(a0)
    bgt     2f
    clr.w   (a0)
2:  addq.l  #8,a0
    dbra    d0,1b
    rts

update_rocks:
    lea     ROCKS,a0
    moveq   #5,d0
1:  move.w  (a0),d1
    add.w   4(a0),d1
    bpl     2f
    add.w   #240,d1
2:  cmp.w   #240,d1
    blt     3f
    sub.w   #240,d1
3:  move.w  d1,(a0)
    move.w  2(a0),d1
    add.w   6(a0),d1
    and.w   #0xFF,d1
    move.w  d1,2(a0)
    addq.l  #8,a0
    dbra    d0,1b
    rts

| Fills the sprite shadow tables from the game objects.
compute_sprites:
    move.w  #SPR_SHIP,d0            | ship
    move.w  SHIP_X,d1
    sub.w   #520,d1
    move.w  SHIP_Y,d2
    sub.w   #536,d2
    moveq   #1,d3
    move.w  #FULL_SIZE,d4
    bsr     set_sprite

    move.w  #SPR_SHIP2,d0           | player 2's ship
    move.w  SHIP2_X,d1
    sub.w   #520,d1
    move.w  SHIP2_Y,d2
    sub.w   #536,d2
    moveq   #1,d3
    move.w  #FULL_SIZE,d4
    bsr     set_sprite

    lea     BULLETS,a2              | bullets: player 1's, then player 2's
    moveq   #SPR_BULLET,d6
1:  cmp.w   #SPR_BULLET + 4,d6
    bne     10f
    moveq   #SPR_BULLET2,d6
10: move.w  d6,d0
    tst.w   (a2)
    bne     2f
    bsr     hide_sprite
    bra     3f
2:  move.w  2(a2),d1
    move.w  4(a2),d2
    moveq   #1,d3
    move.w  #FULL_SIZE,d4
    bsr     set_sprite
3:  addq.l  #8,a2
    addq.w  #1,d6
    cmp.w   #SPR_BULLET2 + 4,d6
    blt     1b

    lea     ROCKS,a2                | rocks: 32 x 32, a head and a chained right half
    moveq   #SPR_ROCK,d6
4:  move.w  d6,d0
    move.w  (a2),d1
    add.w   #32,d1
    move.w  2(a2),d2
    sub.w   #32,d2
    moveq   #2,d3
    move.w  #FULL_SIZE,d4
    bsr     set_sprite
    move.w  d6,d0
    addq.w  #1,d0
    bsr     set_sticky
    addq.l  #8,a2
    addq.w  #2,d6
    cmp.w   #SPR_ROCK + 12,d6
    blt     4b

    move.w  FRAME,d5                | emblem: shrinks and grows on a 128-frame cycle
    lsr.w   #3,d5
    and.w   #15,d5
    cmp.w   #8,d5
    blt     5f
    neg.w   d5
    add.w   #15,d5                  | d5: 0..7..0
5:  moveq   #15,d4
    sub.w   d5,d4                   | horizontal 15..8
    lsl.w   #8,d4
    move.w  d5,d1
    lsl.w   #4,d1
    neg.w   d1
    add.w   #255,d1                 | vertical 255..143
    or.w    d1,d4
    move.w  #SPR_EMBLEM,d0
    move.w  #208,d1
    moveq   #40,d2
    moveq   #4,d3
    move.w  d4,-(sp)
    bsr     set_sprite
    move.w  (sp),d4
    move.w  #SPR_EMBLEM + 1,d0
    bsr     set_sticky
    move.w  (sp),d4
    move.w  #SPR_EMBLEM + 2,d0
    bsr     set_sticky
    move.w  (sp)+,d4
    move.w  #SPR_EMBLEM + 3,d0
    bsr     set_sticky

    move.w  #SPR_BEACON,d0          | beacon
    move.w  #256,d1
    move.w  #150,d2
    moveq   #1,d3
    move.w  #FULL_SIZE,d4
    bsr     set_sprite

    move.w  #SPR_TEST,d0            | opaque test tile at (280, 200)
    move.w  #280,d1
    move.w  #200,d2
    moveq   #1,d3
    move.w  #FULL_SIZE,d4
    bsr     set_sprite

    move.w  FRAME,d1                | cloud: drifts between x 40 and 167 at y 120
    and.w   #255,d1
    lsr.w   #1,d1
    btst    #6,d1
    beq     6f
    not.w   d1
6:  and.w   #63,d1
    add.w   d1,d1
    add.w   #40,d1
    move.w  #SPR_CLOUD,d0
    moveq   #120,d2
    moveq   #1,d3
    move.w  #FULL_SIZE,d4
    bsr     set_sprite
    moveq   #2,d6
7:  move.w  #SPR_CLOUD + 3,d0
    sub.w   d6,d0
    move.w  #FULL_SIZE,d4
    bsr     set_sticky
    dbra    d6,7b
    rts

| d0 sprite, d1 screen x, d2 screen y, d3 height in tiles, d4 shrink word.
set_sprite:
    add.w   d0,d0
    lea     SPR_SHRINK,a0
    move.w  d4,0(a0,d0.w)
    move.w  d2,d5                   | Y code = 512 - frame-buffer row (row = screen y + 16)
    add.w   #16,d5
    neg.w   d5
    and.w   #0x1FF,d5
    lsl.w   #7,d5
    or.w    d3,d5
    lea     SPR_Y,a0
    move.w  d5,0(a0,d0.w)
    move.w  d1,d5                   | X = screen x + 8
    addq.w  #8,d5
    and.w   #0x1FF,d5
    lsl.w   #7,d5
    lea     SPR_X,a0
    move.w  d5,0(a0,d0.w)
    rts

| d0 sprite chained to the one before it, d4 its shrink word.
set_sticky:
    add.w   d0,d0
    lea     SPR_SHRINK,a0
    move.w  d4,0(a0,d0.w)
    lea     SPR_Y,a0
    move.w  #0x40,0(a0,d0.w)
    lea     SPR_X,a0
    clr.w   0(a0,d0.w)
    rts

| d0 sprite: height 0 hides it.
hide_sprite:
    add.w   d0,d0
    lea     SPR_Y,a0
    clr.w   0(a0,d0.w)
    rts

upload_sprites:
    move.w  #1,VRAM_MOD
    move.w  #VRAM_SHRINK,VRAM_ADDR
    lea     SPR_SHRINK,a0
    moveq   #N_SPRITES - 1,d0
1:  move.w  (a0)+,VRAM_DATA
    dbra    d0,1b
    move.w  #VRAM_YPOS,VRAM_ADDR
    lea     SPR_Y,a0
    moveq   #N_SPRITES - 1,d0
2:  move.w  (a0)+,VRAM_DATA
    dbra    d0,2b
    move.w  #VRAM_XPOS,VRAM_ADDR
    lea     SPR_X,a0
    moveq   #N_SPRITES - 1,d0
3:  move.w  (a0)+,VRAM_DATA
    dbra    d0,3b
    rts

| Bank n (n = bit 7 of the frame counter) shows its message at the window's offset 0x10.
select_bank:
    move.w  FRAME,d0
    lsr.w   #7,d0
    and.b   #1,d0
    move.b  d0,BANK_SELECT
    lea     BANK_WINDOW + 0x10,a0
    moveq   #2,d0
    moveq   #25,d1
    move.w  #2 << 12,d2
    bra     print

| ---- Calendar -------------------------------------------------------------------------------
| Sends the 4-bit command d0 (least significant bit first) and strobes it.
cal_command:
    moveq   #3,d1
1:  move.b  d0,d2
    and.b   #CAL_DATA,d2
    move.b  d2,d3
    or.b    #CAL_CLOCK,d3
    move.b  d3,REG_CALENDAR
    move.b  d2,REG_CALENDAR         | the clock falls: one bit shifted in
    lsr.b   #1,d0
    dbra    d1,1b
    move.b  #CAL_STROBE,REG_CALENDAR
    move.b  #0,REG_CALENDAR
    rts

| Reads the 48 time bits into CAL_BUF: command 3 starts the read-out, command 1 presents bit 0,
| each clock pulse the next bit. Only 47 pulses, so the read-out stays open for the next frame.
read_calendar:
    moveq   #3,d0
    bsr     cal_command
    moveq   #1,d0
    bsr     cal_command
    lea     CAL_BUF,a0
    clr.l   (a0)
    clr.w   4(a0)
    moveq   #0,d7
1:  tst.w   d7
    beq     2f
    move.b  #CAL_CLOCK,REG_CALENDAR
    move.b  #0,REG_CALENDAR
2:  btst    #7,REG_STATUS_A
    beq     3f
    move.w  d7,d0
    lsr.w   #3,d0
    move.w  d7,d1
    and.w   #7,d1
    bset    d1,0(a0,d0.w)
3:  addq.w  #1,d7
    cmp.w   #48,d7
    blo     1b
    rts

| ---- Records --------------------------------------------------------------------------------
save_records:
    move.l  SCORE,d0
    cmp.l   CARD_SHADOW,d0
    beq     2f
    move.l  d0,CARD_SHADOW
    lea     MEMCARD,a0              | card record: "CV", then the score (BCD, 4 bytes)
    move.b  #'C',(a0)
    move.b  #'V',2(a0)
    rol.l   #8,d0
    move.b  d0,4(a0)
    rol.l   #8,d0
    move.b  d0,6(a0)
    rol.l   #8,d0
    move.b  d0,8(a0)
    rol.l   #8,d0
    move.b  d0,10(a0)
    cmp.l   BRAM_HISCORE,d0         | a new best score goes to backup RAM
    bls     2f
    move.b  d0,SYS_BRAM_UNLOCK
    move.l  d0,BRAM_HISCORE
    move.b  d0,SYS_BRAM_LOCK
2:  rts

| ---- Text -----------------------------------------------------------------------------------
| a0 zero-terminated text, d0 column, d1 row, d2 palette << 12. Tile number = character code.
print:
    move.w  d0,d3
    lsl.w   #5,d3
    add.w   d1,d3
    add.w   #VRAM_FIX,d3
    move.w  d3,VRAM_ADDR
    move.w  #32,VRAM_MOD
1:  moveq   #0,d3
    move.b  (a0)+,d3
    beq     2f
    or.w    d2,d3
    move.w  d3,VRAM_DATA
    bra     1b
2:  rts

| Two hex digits of d0.b at (a1)+.
put_hex:
    move.w  d0,-(sp)
    lsr.b   #4,d0
    bsr     1f
    move.w  (sp)+,d0
1:  and.w   #15,d0
    move.b  hex_digits(pc,d0.w),(a1)+
    rts
hex_digits:
    .ascii  "0123456789ABCDEF"

| Copies the zero-terminated text a0 to (a1)+, without the zero.
put_text:
1:  move.b  (a0)+,d0
    beq     2f
    move.b  d0,(a1)+
    bra     1b
2:  rts

| Four BCD bytes at a2 as eight digits at (a1)+.
put_bcd8:
    moveq   #3,d6
1:  move.b  (a2)+,d0
    bsr     put_hex
    dbra    d6,1b
    rts

draw_static_text:
    lea     title_text,a0
    moveq   #16,d0
    moveq   #4,d1
    move.w  #1 << 12,d2
    bsr     print
    lea     subtitle_text,a0
    moveq   #9,d0
    moveq   #6,d1
    move.w  #2 << 12,d2
    bsr     print
    lea     TEXT_BUF,a1             | PING xx  Z80 BANK xx
    lea     ping_text,a0
    bsr     put_text
    move.b  PING_REPLY,d0
    bsr     put_hex
    lea     zbank_text,a0
    bsr     put_text
    move.b  LAST_REPLY,d0
    bsr     put_hex
    clr.b   (a1)
    lea     TEXT_BUF,a0
    moveq   #2,d0
    moveq   #23,d1
    moveq   #0,d2
    bsr     print
    lea     patch_ok_text,a0        | patch sites
    move.b  PATCH_A,d0
    or.b    PATCH_B,d0
    beq     1f
    lea     patch_bad_text,a0
1:  moveq   #2,d0
    moveq   #27,d1
    moveq   #0,d2
    bsr     print
    lea     TEXT_BUF,a1             | BOOTS xxxx
    lea     boots_text,a0
    bsr     put_text
    move.w  BRAM_BOOTS,d0
    move.w  d0,-(sp)
    lsr.w   #8,d0
    bsr     put_hex
    move.w  (sp)+,d0
    bsr     put_hex
    clr.b   (a1)
    lea     TEXT_BUF,a0
    moveq   #12,d0
    moveq   #27,d1
    moveq   #0,d2
    bra     print

draw_status:
    lea     TEXT_BUF,a1             | SCORE xxxxxxxx  HI xxxxxxxx
    lea     score_text,a0
    bsr     put_text
    lea     SCORE,a2
    bsr     put_bcd8
    lea     hi_text,a0
    bsr     put_text
    move.l  BRAM_HISCORE,-(sp)
    move.l  sp,a2
    bsr     put_bcd8
    addq.l  #4,sp
    clr.b   (a1)
    lea     TEXT_BUF,a0
    moveq   #2,d0
    moveq   #2,d1
    moveq   #0,d2
    bsr     print

    lea     TEXT_BUF,a1             | SND cc>rr TMR tt
    lea     snd_text,a0
    bsr     put_text
    move.b  LAST_CMD,d0
    bsr     put_hex
    move.b  #'>',(a1)+
    move.b  LAST_REPLY,d0
    bsr     put_hex
    lea     tmr_text,a0
    bsr     put_text
    move.b  TIMER_REPLY,d0
    bsr     put_hex
    clr.b   (a1)
    lea     TEXT_BUF,a0
    moveq   #2,d0
    moveq   #24,d1
    moveq   #0,d2
    bsr     print

    lea     TEXT_BUF,a1             | P1 xx P2 xx ST xx xx
    lea     p1_text,a0
    bsr     put_text
    move.b  REG_P1,d0
    bsr     put_hex
    lea     p2_text,a0
    bsr     put_text
    move.b  REG_P2,d0
    bsr     put_hex
    lea     st_text,a0
    bsr     put_text
    move.b  REG_STATUS_A,d0
    and.b   #0x07,d0                | the coin bits (6 and 7 belong to the calendar)
    bsr     put_hex
    move.b  #' ',(a1)+
    move.b  REG_STATUS_B,d0
    bsr     put_hex
    clr.b   (a1)
    lea     TEXT_BUF,a0
    moveq   #2,d0
    moveq   #26,d1
    moveq   #0,d2
    bsr     print

    lea     TEXT_BUF,a1             | DATE yy-mm-dd TIME hh:mm:ss
    lea     date_text,a0
    bsr     put_text
    lea     CAL_BUF,a2
    move.b  5(a2),d0                | year (BCD)
    bsr     put_hex
    move.b  #'-',(a1)+
    move.b  4(a2),d0                | month (binary, high nibble)
    lsr.b   #4,d0
    cmp.b   #10,d0
    blo     1f
    addq.b  #6,d0                   | to BCD
1:  bsr     put_hex
    move.b  #'-',(a1)+
    move.b  3(a2),d0
    bsr     put_hex
    lea     time_text,a0
    bsr     put_text
    move.b  2(a2),d0
    bsr     put_hex
    move.b  #':',(a1)+
    move.b  1(a2),d0
    bsr     put_hex
    move.b  #':',(a1)+
    move.b  (a2),d0
    bsr     put_hex
    clr.b   (a1)
    lea     TEXT_BUF,a0
    moveq   #2,d0
    moveq   #28,d1
    moveq   #1,d2
    ror.w   #4,d2                   | palette 1
    bra     print

title_text:     .asciz "CORVANE"
subtitle_text:  .asciz "VEXA STAND-IN TEST SET"
ping_text:      .asciz "PING "
zbank_text:     .asciz " Z80 BANK "
patch_ok_text:  .asciz "PATCH OK"
patch_bad_text: .asciz "PATCH ??"
boots_text:     .asciz "BOOTS "
score_text:     .asciz "SCORE "
hi_text:        .asciz "  HI "
snd_text:       .asciz "SND "
tmr_text:       .asciz " TMR "
p1_text:        .asciz "P1 "
p2_text:        .asciz " P2 "
st_text:        .asciz " ST "
date_text:      .asciz "DATE "
time_text:      .asciz " TIME "
    .even

    .include "palettes.inc"

| ---- Fixed places ---------------------------------------------------------------------------
| Line-A vector: a loaded machine state sets vector 10 to 0x14770 whatever the game had, so the
| game's own vector points here too and states load back byte for byte.
    .org 0x14770
line_a_stub:
    rte

| The two patch sites: unpatched, each routine answers 1 ("missing"); the loader's word 0x601E
| (BRA.S +30) at each site skips to the answer 0.
    .org 0x64B58
patch_site_a:
    nop
    moveq   #1,d0
    rts
    .org 0x64B78
    moveq   #0,d0
    rts
    .org 0x64B7E
patch_site_b:
    nop
    moveq   #1,d0
    rts
    .org 0x64B9E
    moveq   #0,d0
    rts

| ---- ROM banks (seen through the window at 0x200000) ----------------------------------------
    .org 0x100000
    .ascii  "BANK"
    .long   0
    .org 0x100010
    .asciz  "BANK 0 DATA OK"
    .org 0x200000
    .ascii  "BANK"
    .long   1
    .org 0x200010
    .asciz  "BANK 1 DATA OK"
