/*
 * Drives the Windows-style registry API against a fresh store in a temporary computer root per
 * test. It covers case-insensitive names with the first spelling kept, value and subkey order,
 * deletion rules, multi-strings and remote computers. It also covers a table of buffer sizes and
 * error codes, key info and write times under a fake clock, access rules across processes, handle
 * and path rules, transactions, concurrent threads and a corrupt database file. Some tests open
 * registry.db directly with SQLite to check what other connections can see.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/root.h"
#include "tests/support/test_root.h"

using namespace platform;

namespace {

// Lets string literals go where the API wants BYTE data. Sizes are passed separately, so a
// terminating NUL is written only when the count includes it.
const BYTE* Bytes(const char* s) { return reinterpret_cast<const BYTE*>(s); }

// Uses EXPECT rather than ASSERT because it returns a value. On failure the key stays null and the
// message names the subkey path.
HKEY Create(HKEY parent, const char* sub, DWORD* disposition = nullptr) {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyEx(parent, sub, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                           disposition),
            ERROR_SUCCESS)
      << sub;
  return key;
}

// release() hands the handle back out of the wrapper, so the caller still owns it and closes it.
std::vector<std::string> SubKeys(HKEY key) {
  RegKey k(key);
  std::vector<std::string> names;
  EXPECT_EQ(k.SubKeyNames(names), ERROR_SUCCESS);
  k.release();
  return names;
}

std::vector<std::string> Values(HKEY key) {
  RegKey k(key);
  std::vector<std::string> names;
  EXPECT_EQ(k.ValueNames(names), ERROR_SUCCESS);
  k.release();
  return names;
}

using Strings = std::vector<std::string>;

// The behaviours other layers rely on, one fresh computer root per case.
class RegistryCase : public ::testing::Test {
 protected:
  vxtest::TestRoot root;
};

// The second spelling opens the first key, and a value set through one handle is read through the
// other under an upper-cased name. Size 5 covers "1920" and its NUL. Enumeration must show the
// stored spelling "Varnix" and never the later "VARNIX".
TEST_F(RegistryCase, OneKeyWhateverTheCaseFirstSpellingKept) {
   DWORD disp = 0;
   HKEY a = Create(HKEY_LOCAL_MACHINE, "Software\\Varnix", &disp);
   EXPECT_EQ(disp, DWORD(REG_CREATED_NEW_KEY));
   HKEY b = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\VARNIX", &disp);
   EXPECT_EQ(disp, DWORD(REG_OPENED_EXISTING_KEY));
   EXPECT_EQ(RegSetValueEx(a, "Port", 0, REG_SZ, Bytes("1920"), 5), ERROR_SUCCESS);
   char buf[16];
   DWORD size = sizeof buf;
   EXPECT_EQ(RegQueryValueEx(b, "PORT", nullptr, nullptr, (BYTE*)buf, &size),
             ERROR_SUCCESS);
   EXPECT_STREQ(buf, "1920");
   HKEY soft = nullptr;
   ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "software", 0, KEY_READ, &soft), ERROR_SUCCESS);
   Strings names = SubKeys(soft);
   EXPECT_NE(std::find(names.begin(), names.end(), "Varnix"), names.end());
   EXPECT_EQ(std::find(names.begin(), names.end(), "VARNIX"), names.end());
   RegCloseKey(soft);
   RegCloseKey(a);
   RegCloseKey(b);
}

// Writing REG_SZ to "ALPHA" replaces the type and data of "alpha" in place, so its order and
// spelling stay. Deleting "zeta" and then writing "Zeta" creates a new row, which lands last and
// keeps the new spelling.
TEST_F(RegistryCase, ValuesEnumerateInCreationOrderAnOverwriteKeepsItsPlace) {
   HKEY k = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Order");
   DWORD one = 1;
   for (const char* n : {"zeta", "alpha", "Mid", "beta"})
     ASSERT_EQ(RegSetValueEx(k, n, 0, REG_DWORD, (BYTE*)&one, 4), ERROR_SUCCESS);
   EXPECT_EQ(RegSetValueEx(k, "ALPHA", 0, REG_SZ, Bytes("x"), 2), ERROR_SUCCESS);
   EXPECT_EQ(Values(k), (Strings{"zeta", "alpha", "Mid", "beta"}));
   EXPECT_EQ(RegDeleteValue(k, "zeta"), ERROR_SUCCESS);
   EXPECT_EQ(RegSetValueEx(k, "Zeta", 0, REG_DWORD, (BYTE*)&one, 4), ERROR_SUCCESS);
   EXPECT_EQ(Values(k), (Strings{"alpha", "Mid", "beta", "Zeta"}));
   RegCloseKey(k);
}

// Creating Parent\\Child creates Parent on the way, so the second Create only opens it. The
// refused delete must leave Parent's value and subkey and Child's value as they were. The child is
// then deleted through p by a lower-case name.
TEST_F(RegistryCase, DeletingAKeyWithASubkeyFailsAndChangesNothing) {
   HKEY k = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Parent\\Child");
   HKEY p = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Parent");
   ASSERT_EQ(RegSetValueEx(p, "kept", 0, REG_SZ, Bytes("yes"), 4), ERROR_SUCCESS);
   ASSERT_EQ(RegSetValueEx(k, "inner", 0, REG_SZ, Bytes("yes"), 4), ERROR_SUCCESS);
   EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Parent"), ERROR_ACCESS_DENIED);
   EXPECT_EQ(Values(p), (Strings{"kept"}));
   EXPECT_EQ(SubKeys(p), (Strings{"Child"}));
   EXPECT_EQ(Values(k), (Strings{"inner"}));
   EXPECT_EQ(RegDeleteKey(p, "child"), ERROR_SUCCESS);
   // An open handle to the deleted key reports it, never another key's data.
   DWORD size = 0;
   EXPECT_EQ(RegQueryValueEx(k, "inner", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
   EXPECT_EQ(RegSetValueEx(k, "x", 0, REG_SZ, Bytes("x"), 2), ERROR_KEY_DELETED);
   EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Parent"), ERROR_SUCCESS);
   HKEY gone = nullptr;
   EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Parent", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
   EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED);  // a root stays
   RegCloseKey(k);
   RegCloseKey(p);
}

TEST_F(RegistryCase, MultiStringsRoundTripWithTheirTerminatingEmptyString) {
   HKEY k = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Multi");
   const char data[] = "one\0two words\0\0";  // 16 bytes with both terminators
   ASSERT_EQ(RegSetValueEx(k, "List", 0, REG_MULTI_SZ, Bytes(data), 16), ERROR_SUCCESS);
   char out[32];
   DWORD size = sizeof out, type = 0;
   ASSERT_EQ(RegQueryValueEx(k, "List", nullptr, &type, (BYTE*)out, &size), ERROR_SUCCESS);
   EXPECT_EQ(type, DWORD(REG_MULTI_SZ));
   EXPECT_EQ(size, 16u);
   EXPECT_EQ(std::memcmp(out, data, 16), 0);
   RegKey key(k);
   Strings list;
   // Looked up by a lower-case name. The split drops the final empty string, so two entries come
   // back, and an empty list must read back as empty.
   EXPECT_EQ(key.QueryMultiString("list", list), ERROR_SUCCESS);
   EXPECT_EQ(list, (Strings{"one", "two words"}));
   EXPECT_EQ(key.SetMultiString("Empty", {}), ERROR_SUCCESS);
   EXPECT_EQ(key.QueryMultiString("Empty", list), ERROR_SUCCESS);
   EXPECT_TRUE(list.empty());
}

// Creating the directory NetworkRootPath names is what makes SERVER2 a known computer, and its
// store file appears there on the first write. The name matches in any case, with or without
// leading backslashes.
TEST_F(RegistryCase, ARemoteComputerReachesItsOwnStoreAnUnknownOneGives53) {
   std::filesystem::path other = NetworkRootPath("SERVER2");
   std::filesystem::create_directories(other);
   HKEY remote = nullptr;
   ASSERT_EQ(RegConnectRegistry("\\\\server2", HKEY_LOCAL_MACHINE, &remote), ERROR_SUCCESS);
   HKEY rk = Create(remote, "SOFTWARE\\Varnix");
   ASSERT_EQ(RegSetValueEx(rk, "Where", 0, REG_SZ, Bytes("server2"), 8), ERROR_SUCCESS);
   EXPECT_TRUE(std::filesystem::exists(other / "registry.db"));
   HKEY local = nullptr;
   EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnix", 0, KEY_READ, &local), ERROR_FILE_NOT_FOUND);
   HKEY again = nullptr, ak = nullptr;
   ASSERT_EQ(RegConnectRegistry("SERVER2", HKEY_LOCAL_MACHINE, &again), ERROR_SUCCESS);
   ASSERT_EQ(RegOpenKeyEx(again, "software\\varnix", 0, KEY_READ, &ak), ERROR_SUCCESS);
   RegKey k(ak);
   std::string where;
   EXPECT_EQ(k.QueryString("where", where), ERROR_SUCCESS);
   EXPECT_EQ(where, "server2");
   HKEY none = reinterpret_cast<HKEY>(1);
   // none is preset to a non-null value so the test can check that a failed connect clears it.
   EXPECT_EQ(RegConnectRegistry("\\\\NOSUCH", HKEY_LOCAL_MACHINE, &none), ERROR_BAD_NETPATH);
   EXPECT_EQ(none, nullptr);
   // A computer that lets nobody read its registry refuses the connection.
   ASSERT_EQ(RegDenyAccess(again, "", KEY_READ), ERROR_SUCCESS);
   EXPECT_EQ(RegConnectRegistry("SERVER2", HKEY_LOCAL_MACHINE, &none), ERROR_ACCESS_DENIED);
   EXPECT_EQ(none, nullptr);
   HKEY self = nullptr;
   // A null computer name connects to the local registry. HKEY_CLASSES_ROOT is refused as a
   // connection root with ERROR_INVALID_HANDLE.
   EXPECT_EQ(RegConnectRegistry(nullptr, HKEY_USERS, &self), ERROR_SUCCESS);
   EXPECT_EQ(RegConnectRegistry("SERVER2", HKEY_CLASSES_ROOT, &none), ERROR_INVALID_HANDLE);
   RegCloseKey(self);
   RegCloseKey(rk);
   RegCloseKey(remote);
   RegCloseKey(again);
}

// Buffer sizes and error codes, one row each: the call, the value (or index), the size
// handed in, the code and the size that come back, and the bytes where they matter.
enum class Call {
  kQuery,            // RegQueryValueEx into a buffer of `sizeIn` bytes
  kQuerySize,        // RegQueryValueEx with no buffer: the size only
  kQueryNoSizeWord,  // a buffer but no size word
  kEnumValueName,    // RegEnumValue with a name buffer of `sizeIn` characters
  kEnumValueData,    // RegEnumValue with a data buffer of `sizeIn` bytes
  kEnumKeyName,      // RegEnumKeyEx with a name buffer of `sizeIn` characters
  kOpenKey,          // RegOpenKeyEx of the subkey `value`
  kDeleteValue,      // RegDeleteValue of `value`
  kDeleteKey,        // RegDeleteKey of the subkey `value`
};

// Marks a row whose returned size is not checked.
constexpr DWORD kAnySize = 0xFFFFFFFFu;

// The test body parses value with atoi when the row is an enumeration. bytes is compared over
// sizeOut bytes, so a row with bytes needs a real sizeOut.
struct BufferRow {
  const char* name;
  Call call;
  const char* value;  // value or subkey name; for enumerations the index in decimal
  DWORD sizeIn;
  LONG code;
  DWORD sizeOut;                // kAnySize: not checked
  const char* bytes = nullptr;  // expected leading bytes of the buffer (sizeOut of them)
  DWORD type = 0;               // expected type, 0: not checked
};

// Rows rely on the four values and one subkey that SetUp creates. Values enumerate in creation
// order, so index 0 is "Name" and index 4 is past the end. "Bin" holds 10 bytes, so a 4-byte
// buffer gives ERROR_MORE_DATA with size 10 and the type still reported. "Bare", stored as 3
// bytes, reads back as 4 with a NUL added, and "BareList" reads back as 5 with both terminators.
// Enumerated names report characters without the NUL, so "Name" gives 4.
const BufferRow kBufferRows[] = {
    {"BinaryIntoFourBytes", Call::kQuery, "Bin", 4, ERROR_MORE_DATA, 10, nullptr, REG_BINARY},
    {"BinarySizeOnly", Call::kQuerySize, "Bin", 0, ERROR_SUCCESS, 10},
    {"BinaryExact", Call::kQuery, "Bin", 10, ERROR_SUCCESS, 10, "0123456789"},
    {"String", Call::kQuery, "Name", 16, ERROR_SUCCESS, 4, "abc"},
    {"StringStoredWithoutNul", Call::kQuery, "Bare", 16, ERROR_SUCCESS, 4, "xyz"},
    {"MultiStringStoredWithoutTerminators", Call::kQuery, "BareList", 16, ERROR_SUCCESS, 5, "a\0b\0"},
    {"StringOneShortOfItsNul", Call::kQuery, "Name", 3, ERROR_MORE_DATA, 4},
    {"BufferWithoutSizeWord", Call::kQueryNoSizeWord, "Name", 4, ERROR_INVALID_PARAMETER, kAnySize},
    {"MissingValue", Call::kQuerySize, "nothing", 0, ERROR_FILE_NOT_FOUND, kAnySize},
    {"MissingDefaultValue", Call::kQuerySize, nullptr, 0, ERROR_FILE_NOT_FOUND, kAnySize},
    {"EnumValueShortName", Call::kEnumValueName, "0", 4, ERROR_MORE_DATA, 4},
    {"EnumValueName", Call::kEnumValueName, "0", 8, ERROR_SUCCESS, 4, "Name", REG_SZ},
    {"EnumValueShortData", Call::kEnumValueData, "0", 2, ERROR_MORE_DATA, 4},
    {"EnumValuePastTheEnd", Call::kEnumValueName, "4", 8, ERROR_NO_MORE_ITEMS, kAnySize},
    {"EnumKeyShortName", Call::kEnumKeyName, "0", 5, ERROR_MORE_DATA, 5},
    {"EnumKeyName", Call::kEnumKeyName, "0", 32, ERROR_SUCCESS, 10, "LongerName"},
    {"EnumKeyPastTheEnd", Call::kEnumKeyName, "1", 32, ERROR_NO_MORE_ITEMS, kAnySize},
    {"OpenMissingKey", Call::kOpenKey, "Deeper\\Still", 0, ERROR_FILE_NOT_FOUND, kAnySize},
    {"DeleteMissingValue", Call::kDeleteValue, "nothing", 0, ERROR_FILE_NOT_FOUND, kAnySize},
    {"DeleteMissingKey", Call::kDeleteKey, "NoSuch", 0, ERROR_FILE_NOT_FOUND, kAnySize},
};

class RegistryBuffers : public ::testing::TestWithParam<BufferRow> {
 protected:
  // "Name" goes through SetString and is stored with its NUL (4 bytes). "Bare" and "BareList" are
  // stored without terminators so the rows can check that reads add them.
  void SetUp() override {
    ASSERT_EQ(m_key.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Buffers"), ERROR_SUCCESS);
    ASSERT_EQ(m_key.SetString("Name", "abc"), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(m_key.get(), "Bare", 0, REG_SZ, Bytes("xyz"), 3), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(m_key.get(), "BareList", 0, REG_MULTI_SZ, Bytes("a\0b"), 3), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(m_key.get(), "Bin", 0, REG_BINARY, Bytes("0123456789"), 10), ERROR_SUCCESS);
    RegKey sub;
    ASSERT_EQ(sub.Create(m_key.get(), "LongerName"), ERROR_SUCCESS);
  }
  vxtest::TestRoot m_root;
  RegKey m_key;
};

TEST_P(RegistryBuffers, CodeAndSize) {
  const BufferRow& row = GetParam();
  HKEY k = m_key.get();
  // Zeroed so the comparisons over sizeOut bytes see defined contents past what a call writes.
  char buf[64] = {};
  DWORD size = row.sizeIn, type = 0;
  // For calls that are not enumerations, value is a name and index goes unused. A null value,
  // meaning the default value, gives 0.
  DWORD index = row.value ? DWORD(std::atoi(row.value)) : 0;
  LONG code = -1;
  switch (row.call) {
    case Call::kQuery: code = RegQueryValueEx(k, row.value, nullptr, &type, (BYTE*)buf, &size); break;
    case Call::kQuerySize: code = RegQueryValueEx(k, row.value, nullptr, &type, nullptr, &size); break;
    case Call::kQueryNoSizeWord: code = RegQueryValueEx(k, row.value, nullptr, nullptr, (BYTE*)buf, nullptr); break;
    case Call::kEnumValueName: code = RegEnumValue(k, index, buf, &size, nullptr, &type, nullptr, nullptr); break;
    case Call::kEnumValueData: {
      char name[16];
      // Large enough for "Name", so only the data buffer can be too short.
      DWORD count = sizeof name;
      code = RegEnumValue(k, index, name, &count, nullptr, &type, (BYTE*)buf, &size);
      break;
    }
    case Call::kEnumKeyName: {
      FILETIME ft{};
      code = RegEnumKeyEx(k, index, buf, &size, nullptr, nullptr, nullptr, &ft);
      if (code == ERROR_SUCCESS) {
        // Any time more than about seven minutes after 1601 has a nonzero high word (2^32 × 100 ns
        // ≈ 429 s), so this only checks that a write time was filled in.
        EXPECT_NE(ft.dwHighDateTime, 0u) << "the key's write time";
      }
      break;
    }
    case Call::kOpenKey: {
      HKEY none = nullptr;
      code = RegOpenKeyEx(k, row.value, 0, KEY_READ, &none);
      // A failed open must leave the output handle null.
      EXPECT_EQ(none, nullptr);
      break;
    }
    case Call::kDeleteValue: code = RegDeleteValue(k, row.value); break;
    case Call::kDeleteKey: code = RegDeleteKey(k, row.value); break;
  }
  EXPECT_EQ(code, row.code);
  if (row.sizeOut != kAnySize) {
    EXPECT_EQ(size, row.sizeOut);
  }
  if (row.bytes) {
    EXPECT_EQ(std::memcmp(buf, row.bytes, row.sizeOut), 0);
  }
  if (row.type) {
    EXPECT_EQ(type, row.type);
  }
}

// Names each instance after its row, e.g. Rows/RegistryBuffers.CodeAndSize/BinaryExact.
INSTANTIATE_TEST_SUITE_P(Rows, RegistryBuffers, ::testing::ValuesIn(kBufferRows),
                         [](const ::testing::TestParamInfo<BufferRow>& info) { return std::string(info.param.name); });

TEST(RegistryTest, SubKeysInNameOrderAndKeyInfo) {
  vxtest::TestRoot root;
  // With wall time held at 1700000000 s, every write stamps exactly 1700000000 × 10^7 +
  // 116444736000000000 until the clock is advanced.
  FakeClock clock(0, 1700000000);
  ScopedClock use(clock);
  RegKey k;
  ASSERT_EQ(k.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Sorted"), ERROR_SUCCESS);
  for (const char* n : {"beta", "_under", "Alpha", "gamma", "ALPHA2", "a"}) {
    RegKey sub;
    ASSERT_EQ(sub.Create(k.get(), n), ERROR_SUCCESS);
  }
  // Upper-case order: '_' sorts after the letters, as in the Windows registry.
  Strings names;
  ASSERT_EQ(k.SubKeyNames(names), ERROR_SUCCESS);
  // The order compares folded names. "_UNDER" sorts after "GAMMA" because '_' follows 'Z' in
  // ASCII, while in lower case it would come before 'a'. "A" comes before "ALPHA" as its prefix.
  EXPECT_EQ(names, (Strings{"a", "Alpha", "ALPHA2", "beta", "gamma", "_under"}));

  ASSERT_EQ(k.SetString("LongestName", "0123456789"), ERROR_SUCCESS);
  ASSERT_EQ(k.SetDword("n", 7), ERROR_SUCCESS);
  DWORD subKeys = 0, maxSub = 0, values = 0, maxName = 0, maxData = 0;
  FILETIME before{};
  ASSERT_EQ(RegQueryInfoKey(k.get(), nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &values, &maxName,
                            &maxData, nullptr, &before),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 6u);
  // Both longest subkey names are 6 characters. maxName 11 is "LongestName", and maxData 11 is
  // "0123456789" plus its NUL, more than the 4-byte DWORD.
  EXPECT_EQ(maxSub, 6u);  // "_under", "ALPHA2"
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(maxName, 11u);
  EXPECT_EQ(maxData, 11u);
  uint64_t t0 = (uint64_t(before.dwHighDateTime) << 32) | before.dwLowDateTime;
  EXPECT_EQ(t0, (1700000000ull * 10000000ull) + 116444736000000000ull);

  // Deleting a value moves the key's write time. The expected difference of 5 × 10^7 units shows
  // that Advance(5000) moves wall time by five seconds.
  clock.Advance(5000);
  ASSERT_EQ(k.DeleteValue("n"), ERROR_SUCCESS);
  FILETIME after{};
  ASSERT_EQ(RegQueryInfoKey(k.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                            nullptr, &after),
            ERROR_SUCCESS);
  uint64_t t1 = (uint64_t(after.dwHighDateTime) << 32) | after.dwLowDateTime;
  EXPECT_EQ(t1 - t0, 5ull * 10000000ull);
  EXPECT_EQ(values, 1u);
}

// Enumeration by index on one handle must see values added after an earlier enumeration call.
TEST(RegistryTest, EnumerationFollowsChanges) {
  vxtest::TestRoot root;
  RegKey k;
  ASSERT_EQ(k.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Live"), ERROR_SUCCESS);
  ASSERT_EQ(k.SetDword("a", 1), ERROR_SUCCESS);
  ASSERT_EQ(k.SetDword("b", 2), ERROR_SUCCESS);
  char name[8];
  DWORD count = sizeof name;
  ASSERT_EQ(RegEnumValue(k.get(), 1, name, &count, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "b");
  ASSERT_EQ(k.SetDword("c", 3), ERROR_SUCCESS);
  count = sizeof name;
  ASSERT_EQ(RegEnumValue(k.get(), 2, name, &count, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "c");
  // A rolled-back write must not linger in what the handle enumerates.
  {
    // Inside the transaction index 3 finds "d". The scope ends without Commit, so after the
    // rollback the same index must report no more items.
    RegTransaction tx(k.get());
    ASSERT_EQ(tx.status(), ERROR_SUCCESS);
    ASSERT_EQ(k.SetDword("d", 4), ERROR_SUCCESS);
    count = sizeof name;
    ASSERT_EQ(RegEnumValue(k.get(), 3, name, &count, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  }
  count = sizeof name;
  EXPECT_EQ(RegEnumValue(k.get(), 3, name, &count, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
}

TEST(RegistryTest, AccessRefusal) {
  vxtest::TestRoot root;
  RegKey locked;
  ASSERT_EQ(locked.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked\\Inner"), ERROR_SUCCESS);
  ASSERT_EQ(locked.SetString("v", "old"), ERROR_SUCCESS);
  // Denying KEY_WRITE and DELETE on Locked also covers Inner below it. Write opens, creates and
  // deletes are refused, while reads are not.
  ASSERT_EQ(RegDenyAccess(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked", KEY_WRITE | DELETE), ERROR_SUCCESS);

  HKEY h = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked\\Inner", 0, KEY_WRITE, &h), ERROR_ACCESS_DENIED);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked\\New", 0, nullptr, 0, KEY_READ, nullptr, &h,
                           nullptr),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked\\Inner"), ERROR_ACCESS_DENIED);
  // Reading stays allowed; a read handle cannot write.
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked\\Inner", 0, KEY_READ, &h), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueEx(h, "v", 0, REG_SZ, Bytes("new"), 4), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValue(h, "v"), ERROR_ACCESS_DENIED);
  RegCloseKey(h);
  // MAXIMUM_ALLOWED opens with what is left.
  ASSERT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked\\Inner", &h), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueEx(h, "v", 0, REG_SZ, Bytes("new"), 4), ERROR_ACCESS_DENIED);
  char buf[8];
  DWORD size = sizeof buf;
  EXPECT_EQ(RegQueryValueEx(h, "v", nullptr, nullptr, (BYTE*)buf, &size), ERROR_SUCCESS);
  EXPECT_STREQ(buf, "old");
  RegCloseKey(h);

  // The rule is in the store: another process of the computer is refused too.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    HKEY c = nullptr;
    // The child reports the open's result through its exit status. _exit skips atexit handlers and
    // static destructors in the child.
    _exit(int(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked", 0, KEY_SET_VALUE, &c)));
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), int(ERROR_ACCESS_DENIED));

  // A handle opened for writing before the rule keeps its rights, as on Windows.
  ASSERT_EQ(RegDenyAccess(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked", 0), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked\\Inner", 0, KEY_ALL_ACCESS, &h), ERROR_SUCCESS);
  ASSERT_EQ(RegDenyAccess(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked", KEY_ALL_ACCESS), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueEx(h, "v", 0, REG_SZ, Bytes("new"), 4), ERROR_SUCCESS);
  RegCloseKey(h);
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked", 0, KEY_READ, &h), ERROR_ACCESS_DENIED);
  // A rule for a key that does not exist is refused rather than recorded.
  EXPECT_EQ(RegDenyAccess(HKEY_LOCAL_MACHINE, "SOFTWARE\\Nowhere", KEY_WRITE), ERROR_FILE_NOT_FOUND);
}

TEST(RegistryTest, HandlesAndPaths) {
  vxtest::TestRoot root;
  HKEY k = nullptr;
  // A trailing backslash is accepted, whereas a leading one below gives ERROR_BAD_PATHNAME.
  ASSERT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Handles\\", &k), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
  // Once closed, the handle is dead: closing or using it again gives ERROR_INVALID_HANDLE, as a
  // null handle does.
  EXPECT_EQ(RegCloseKey(k), ERROR_INVALID_HANDLE);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueEx(k, "x", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegQueryValueEx(nullptr, "x", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "\\SOFTWARE", 0, KEY_READ, &k), ERROR_BAD_PATHNAME);
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Handles", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
  // A null or empty subkey opens the key itself again.
  HKEY again = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Handles", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyEx(k, nullptr, 0, KEY_READ, &again), ERROR_SUCCESS);
  // Reopening yields a separate handle, which must be closed on its own.
  EXPECT_NE(again, k);
  RegCloseKey(again);
  RegCloseKey(k);
  // Closing a predefined root is accepted and leaves it usable, as the code below relies on.
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyEx(HKEY_PERFORMANCE_DATA, "x", 0, KEY_READ, &k), ERROR_NOT_SUPPORTED);

  // HKEY_CLASSES_ROOT is HKLM\SOFTWARE\Classes; HKEY_CURRENT_USER is HKU\.DEFAULT.
  RegKey cls;
  ASSERT_EQ(cls.Create(HKEY_CLASSES_ROOT, "CLSID\\{1}"), ERROR_SUCCESS);
  RegKey viaMachine;
  EXPECT_EQ(viaMachine.Open(HKEY_LOCAL_MACHINE, "Software\\Classes\\clsid\\{1}"), ERROR_SUCCESS);
  RegKey user;
  ASSERT_EQ(user.Create(HKEY_CURRENT_USER, "Software\\Varnix"), ERROR_SUCCESS);
  RegKey viaUsers;
  EXPECT_EQ(viaUsers.Open(HKEY_USERS, ".DEFAULT\\Software\\Varnix"), ERROR_SUCCESS);
}

TEST(RegistryTest, TransactionCommitsOnceOrNotAtAll) {
  vxtest::TestRoot root;
  RegKey k;
  ASSERT_EQ(k.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Batch"), ERROR_SUCCESS);
  // Opens a second, read-only connection outside the store, so it counts only committed rows of
  // vals across all keys.
  auto storedRows = [&] {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2((root.path() / "registry.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM vals", -1, &st, nullptr);
    int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
  };
  {
    RegTransaction tx(k.get());
    ASSERT_EQ(tx.status(), ERROR_SUCCESS);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(k.SetDword("v" + std::to_string(i), DWORD(i)), ERROR_SUCCESS);
    // The outer transaction holds 100 writes that the other connection cannot see yet. The inner
    // Commit only reports success, so nothing is stored until the outer commit brings 100 +
    // "inner" = 101 rows.
    EXPECT_EQ(storedRows(), 0);  // nothing visible to others before the commit
    {
      RegTransaction inner(k.get());
      EXPECT_EQ(k.SetDword("inner", 1), ERROR_SUCCESS);
      EXPECT_EQ(inner.Commit(), ERROR_SUCCESS);
    }
    EXPECT_EQ(tx.Commit(), ERROR_SUCCESS);
  }
  EXPECT_EQ(storedRows(), 101);
  {
    RegTransaction tx(k.get());
    ASSERT_EQ(k.SetDword("dropped", 1), ERROR_SUCCESS);
  }  // no Commit: rolled back
  DWORD v = 0;
  EXPECT_EQ(k.QueryDword("dropped", v), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(k.QueryDword("v99", v), ERROR_SUCCESS);
  EXPECT_EQ(v, 99u);
  // An arbitrary handle value makes the transaction start failed instead of touching a store.
  RegTransaction bad(reinterpret_cast<HKEY>(uintptr_t(0x1234)));
  EXPECT_EQ(bad.status(), ERROR_INVALID_HANDLE);
}

TEST(RegistryTest, ThreadsShareTheStore) {
  vxtest::TestRoot root;
  // Each thread writes its own key and its own failure slot, so only the store is shared. Odd
  // threads commit 300 batches of 10 (3000 values), and even threads write and read back 300
  // values.
  constexpr int kThreads = 6, kValues = 300;
  std::vector<std::thread> threads;
  std::vector<DWORD> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      RegKey key;
      DWORD& fail = failures[t];
      if ((fail = key.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Threads\\T" + std::to_string(t)))) return;
      for (int i = 0; i < kValues && !fail; ++i) {
        // Odd threads batch their writes; the others write one by one and read back.
        if (t % 2) {
          RegTransaction tx(key.get());
          for (int j = 0; j < 10 && !fail; ++j) fail = key.SetDword("v" + std::to_string(i * 10 + j), DWORD(j));
          if (!fail) fail = tx.Commit();
        } else {
          DWORD got = 0;
          // Reading straight back checks that each thread sees its own last write while the others
          // are busy.
          if (!(fail = key.SetDword("v" + std::to_string(i), DWORD(i)))) fail = key.QueryDword("v" + std::to_string(i), got);
          if (!fail && got != DWORD(i)) fail = ERROR_INVALID_DATA;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(failures[t], ERROR_SUCCESS) << t;
    RegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Threads\\T" + std::to_string(t)), ERROR_SUCCESS);
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKey(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                              nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    // For example, T1 must hold 3000 values and T0 must hold 300.
    EXPECT_EQ(values, DWORD(t % 2 ? kValues * 10 : kValues)) << t;
  }
}

TEST(RegistryTest, CorruptStoreIsReportedAndKept) {
  vxtest::TestRoot root;
  {
    // 8192 bytes of 'x' are not an SQLite database, so the open must report
    // ERROR_REGISTRY_CORRUPT. The unchanged size shows the store keeps the file rather than
    // recreating it.
    std::FILE* f = std::fopen((root.path() / "registry.db").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::string junk(8192, 'x');
    std::fwrite(junk.data(), 1, junk.size(), f);
    std::fclose(f);
  }
  HKEY k = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &k), ERROR_REGISTRY_CORRUPT);
  EXPECT_EQ(std::filesystem::file_size(root.path() / "registry.db"), 8192u);
}

}  // namespace
