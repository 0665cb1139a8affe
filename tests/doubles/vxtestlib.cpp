// A library for the loader's tests: one exported function, one counter.
extern "C" {
__attribute__((visibility("default"))) int VxTestAdd(int a, int b) { return a + b; }
__attribute__((visibility("default"))) int VxTestCounter = 41;
}
