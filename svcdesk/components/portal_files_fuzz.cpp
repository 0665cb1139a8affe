// libFuzzer entry: arbitrary bytes as a browser client's launch page, Java parameter file
// and jar .inf file, and as a Java application's runtime file and launch file. Reading and
// both rewrites must end without a crash, and a rewritten page still reads.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fuzz_input.h"
#include "platform/file.h"
#include "platform/root.h"
#include "svcdesk/components/client_object.h"
#include "svcdesk/components/java_app_object.h"
#include "svcdesk/core/current_dir.h"

namespace {

bool SetUpOnce() {
  // A test names the computer root it cleans up; the fuzzer makes one of its own.
  char folder[] = "/tmp/vxportalfuzz-XXXXXX";
  const char* given = getenv("VX_FUZZ_ROOT");
  if (!given && !mkdtemp(folder)) return false;
  platform::SetLocalRoot(given ? given : folder);
  platform::CreateDirectoryTree("C:\\BRW\\classes");
  platform::CreateDirectoryTree("C:\\VPQ");
  platform::RewriteFileBytes("C:\\BRW\\yxnapp.ini",
                             "[Identity]\r\nVrxTask=YXN\r\nVrxProd=YXN\r\nYcqVers=V196\r\n\r\n[HTML File]\r\n"
                             "launch.html\r\n\r\n[Java Parameter File]\r\nyxn.txt\r\n");
  platform::RewriteFileBytes("C:\\VPQ\\oldapp.ini",
                             "[Identity]\r\nVrxTask=Java_Old\r\nVrxProd=YXW\r\nYcqVers=V179\r\n"
                             "[Java Runtime File]\r\nyxwrt.txt\r\n[Launch Application]\r\nold.bat\r\n");
  platform::RewriteFileBytes("C:\\VPQ\\yxwapp.ini",
                             "[Identity]\r\nVrxTask=Java_YXW\r\nVrxProd=YXW\r\nYcqVers=V196\r\n"
                             "[Launch Application]\r\nyxw.bat\r\n");
  return SetCurrentDirectoryPath("C:\\VPQ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = SetUpOnce();
  if (!ready) abort();
  // Parts separated by a form feed: page, parameter file, .inf file, runtime file, launch file.
  std::vector<std::string> parts = vxtest::SplitFuzzInput(data, size, 5);
  platform::RewriteFileBytes("C:\\BRW\\launch.html", parts[0]);
  platform::RewriteFileBytes("C:\\BRW\\yxn.txt", parts[1]);
  platform::RewriteFileBytes("C:\\BRW\\classes\\aaa.inf", parts[2]);
  platform::RewriteFileBytes("C:\\VPQ\\yxwrt.txt", parts[3]);
  platform::RewriteFileBytes("C:\\VPQ\\yxw.bat", parts[4]);

  {
    CClientObject client("C:\\BRW\\yxnapp.ini");
    CBRWHTMLObj* page = client.GetPageObject();
    if (!page) abort();
    CStringArray names, values, in, out;
    page->GetPageParameters(names, values);
    names.Add("typed.value");
    values.Add("a \"quote\" <and> & more");
    page->SetPageParameters(names, values);
    page->WriteParamLines();
    in.Add("aaa");
    out.Add("bbb");
    client.AddProductJar(in, out);
    CBRWHTMLObj again(&client, "C:\\BRW\\launch.html");
    CStringArray names2, values2;
    again.GetPageParameters(names2, values2);
    if (names2.GetSize() != values2.GetSize()) abort();
  }
  {
    CJavaAppObject old("C:\\VPQ\\oldapp.ini", FALSE);
    CStringArray names, values, switches, none;
    old.ReadRuntimeProperties(names, values);
    old.WriteRuntimeProperties(names, values);
    old.ReadJavaSwitches(switches, names, values, old.GetJavaRuntimeFile());
    old.WriteJavaSwitches(switches, names, values, none, none);
  }
  {
    CJavaAppObject app("C:\\VPQ\\yxwapp.ini", FALSE);
    CStringArray names, values, switches, add, remove;
    app.ReadJavaSwitches(switches, names, values, app.GetLaunchFile());
    if (names.GetSize() != values.GetSize()) abort();
    names.Add("ynb.trace.params");
    values.Add("-a -b");
    add.Add("aaa");
    remove.Add("bbb");
    app.WriteJavaSwitches(switches, names, values, add, remove);
    app.AddProductJar(add, remove);
  }
  return 0;
}
