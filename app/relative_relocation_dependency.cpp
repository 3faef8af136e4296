// The optimised library packs its relative relocations (release_layout.cmake). The C library loads
// such a library only when it asks for the C library's GLIBC_ABI_DT_RELR version, which a newer
// linker adds by itself and ours does not: this reference to the version's one symbol adds it.
__asm__(".symver tarvo_glibc_abi_dt_relr, GLIBC_ABI_DT_RELR@GLIBC_ABI_DT_RELR");
extern "C" char tarvo_glibc_abi_dt_relr;
namespace {
// Kept by the section collection that drops what nothing reaches.
[[gnu::used, gnu::retain]] const void* const relrDependency = &tarvo_glibc_abi_dt_relr;
} // namespace
