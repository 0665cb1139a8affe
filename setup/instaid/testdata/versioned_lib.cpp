// A library that carries only a version block, for the version tests.
extern "C" int VersionedLibraryMarker() { return 1; }
