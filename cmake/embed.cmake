# zorvel_embed(<target> <symbol> <file>): links the bytes of <file> into <target> and declares
#   std::span<const unsigned char> <symbol>();  and the same bytes as text,
#   std::string_view <symbol>_text();  in the generated header "embedded/<symbol>.hpp".
# The bytes are pulled in by the assembler (.incbin), so a large file costs no compile time, and
# the target re-links when the file changes.
enable_language(ASM)

function(zorvel_embed target symbol file)
  get_filename_component(abs "${file}" ABSOLUTE)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/embedded")
  file(MAKE_DIRECTORY "${dir}")
  set(asm "${dir}/${symbol}.S")
  set(cpp "${dir}/${symbol}.cpp")
  set(hpp "${dir}/${symbol}.hpp")
  file(CONFIGURE OUTPUT "${asm}" CONTENT
"    .section .rodata.${symbol},\"a\"
    .balign 16
    .global zorvel_embed_${symbol}_begin
zorvel_embed_${symbol}_begin:
    .incbin \"${abs}\"
    .global zorvel_embed_${symbol}_end
zorvel_embed_${symbol}_end:
    .byte 0
    .section .note.GNU-stack,\"\",@progbits
")
  file(CONFIGURE OUTPUT "${hpp}" CONTENT
"#pragma once
#include <span>
#include <string_view>

std::span<const unsigned char> ${symbol}();
std::string_view ${symbol}_text();
")
  file(CONFIGURE OUTPUT "${cpp}" CONTENT
"#include \"${symbol}.hpp\"

extern \"C\" const unsigned char zorvel_embed_${symbol}_begin[];
extern \"C\" const unsigned char zorvel_embed_${symbol}_end[];

std::span<const unsigned char> ${symbol}() {
    return {zorvel_embed_${symbol}_begin, zorvel_embed_${symbol}_end};
}

std::string_view ${symbol}_text() {
    auto bytes = ${symbol}();
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
")
  set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${abs}")
  target_sources(${target} PRIVATE "${asm}" "${cpp}")
  target_include_directories(${target} PUBLIC "${dir}")
endfunction()
