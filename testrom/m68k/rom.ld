/* One flat section: the sources place everything with .org from their base address. */
SECTIONS
{
  .text BASE : { *(.text) }
  /DISCARD/ : { *(.data) *(.bss) *(.note*) *(.comment) }
}
