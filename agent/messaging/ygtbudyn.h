// The run-time library loader of the agent framework, over the platform's loader (Windows
// names: "NETDISC.DLL" loads libnetdisc.so). One library per object at a time; the object
// never unloads on its own.
//
//   YRQ_DynamicLibrary* lib = YRQ_CreateDynamicLibrary();
//   if (lib->LoadLibrary("NETDISC.DLL") == 0) {        // else the system error code (126 ...)
//     auto fn = reinterpret_cast<int (*)()>(lib->GetSymbol("Discover"));
//     lib->UnloadLibrary();
//   }
//   delete lib;
#pragma once

class YRQ_DynamicLibrary {
 public:
  virtual ~YRQ_DynamicLibrary() = default;
  virtual int LoadLibrary(const char* name) = 0;
  virtual int UnloadLibrary() = 0;
  virtual void* GetSymbol(const char* symbol) = 0;
};

// Results of LoadLibrary and UnloadLibrary besides 0 and system error codes.
constexpr int YRQ_NOT_LOADED = 2;
constexpr int YRQ_ALREADY_LOADED = 3;

class YRQ_DynamicLibraryNT : public YRQ_DynamicLibrary {
 public:
  YRQ_DynamicLibraryNT();
  ~YRQ_DynamicLibraryNT() override;
  YRQ_DynamicLibraryNT(const YRQ_DynamicLibraryNT&) = delete;
  YRQ_DynamicLibraryNT& operator=(const YRQ_DynamicLibraryNT&) = delete;

  int LoadLibrary(const char* name) override;
  int UnloadLibrary() override;
  void* GetSymbol(const char* symbol) override;

 private:
  void* _module;
  char _name[32];
};

YRQ_DynamicLibrary* YRQ_CreateDynamicLibrary();
