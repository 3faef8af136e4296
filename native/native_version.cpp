// The library's own identity; the operation table and codec live beside it.
extern "C" __attribute__((visibility("default"))) const char* tarvo_native_build_id()
{
    return "tarvo-native";
}
