/*
 * Prepares and runs seeding against a management server on another computer. Load resets the
 * settings to built-in defaults with only the first protocol slot in use, and lists the three
 * component directories as seed directories; the node dialog then fills in the node id and
 * protocol. SeedDatabase hands each seed file of a CSeedRun to RunSeedTool. Before it starts the
 * tool, RunSeedTool rebuilds the global-sites file and environment from the current settings
 * through BuildSiteTexts, so the settings must be complete before SeedDatabase is called.
 */
#include "svcdesk/servers/nonresident_hsv_object.h"

#include "framework/afxwin.h"
#include "framework/file.h"
#include "platform/environment.h"
#include "svcdesk/core/app_state.h"
#include "svcdesk/servers/internal/seed_run.h"
#include "svcdesk/servers/seed_files.h"
#include "svcdesk/servers/seed_host.h"

namespace {

using F = CHsvSettings;

// The SNA family text is fixed, while the IP and IP.PIPE families take their port from the
// settings.
constexpr const char* kSnaFamily = "SNA PORT:135";

// Gives a directory a trailing backslash so file names can be appended directly, as
// WriteGlobalSitesFile does with kGlobalSitesFileName: "D:\seed" becomes "D:\seed\", and an empty
// directory stays empty.
CString WithSlash(const CString& dir) { return dir.IsEmpty() ? dir : dir + "\\"; }

CString SiteHost(const CString& host) { return IsDottedAddress(host) ? "#" + host : host; }

}  // namespace

// A null seedKind means SEED_HSV_DATA. The directories are normalized in the initializer list
// because Load, called at the end, copies them into m_seedDirs.
CNonResidentHsvObject::CNonResidentHsvObject(const int* seedKind, const CString& hsvDir, const CString& vpqsDir,
                                             const CString& wksDir)
    : m_nSeedKind(seedKind ? *seedKind : SEED_HSV_DATA),
      m_strHsvDir(WithSlash(hsvDir)),
      m_strVpqsDir(WithSlash(vpqsDir)),
      m_strWksDir(WithSlash(wksDir)) {
  Load();
}

CNonResidentHsvObject::~CNonResidentHsvObject() = default;

BOOL CNonResidentHsvObject::Load() {
  m_strTemplatePath.Empty();
  CServiceConfigObject::Load();
  m_strTemplatePath.Empty();
  m_pServiceHandle = nullptr;
  m_bHasService = TRUE;  // it stands for a running server, without a handle of ours
  // Built-in defaults come first, then slots 2 and 3 are blanked and the audit flag is overridden,
  // so only Protocol1, which the node dialog sets, can name a protocol.
  m_settings.SetBuiltInDefaults();
  m_settings.SetField(F::Protocol2, "");
  m_settings.SetField(F::Protocol3, "");
  m_settings.SetField(F::AuditFlag, "N");
  // Cleared before adding so a repeated Load keeps exactly three seed directories, in the order
  // m_strHsvDir, m_strVpqsDir, m_strWksDir.
  m_seedDirs.RemoveAll();
  m_seedDirs.Add(m_strHsvDir);
  m_seedDirs.Add(m_strVpqsDir);
  m_seedDirs.Add(m_strWksDir);
  return TRUE;
}

void CNonResidentHsvObject::BuildSiteTexts(CString& families, CString& sites) const {
  families.Empty();
  sites.Empty();
  const CString tcpipHost = SiteHost(m_settings.GetField(F::TcpipHost));
  const CString ippipeHost = SiteHost(m_settings.GetField(F::IppipeHost));
  BOOL tcpip = FALSE, sna = FALSE, ippipe = FALSE;
  // Slots are read in order, so the first slot's family and site come first; families are joined
  // by blanks, sites by semicolons.
  const uint32_t fields[] = {F::Protocol1, F::Protocol2, F::Protocol3};
  for (int i = 0; i < 3; ++i) {
    const CString protocol = m_settings.GetField(fields[i]);
    CString family, site;
    if (protocol == kProtocolTcpip) {
      tcpip = TRUE;
      family = "IP PORT:" + m_settings.GetField(F::TcpipPort);
      site = "IP:" + tcpipHost;
    } else if (protocol == kProtocolSna) {
      sna = TRUE;
      family = kSnaFamily;
      // An SNA site joins network name, LU name, logmode and TP name with dots.
      site = "SNA:" + m_settings.GetField(F::SnaNetname) + "." + m_settings.GetField(F::SnaLuName) + "." +
             m_settings.GetField(F::SnaLogmode) + "." + m_settings.GetField(F::SnaTpName);
    } else if (protocol == kProtocolIppipe) {
      ippipe = TRUE;
      family = "IP.PIPE PORT:" + m_settings.GetField(F::IppipePort);
      site = "IP.PIPE:" + ippipeHost;
    } else {
      continue;  // a slot that names no protocol adds nothing, not even its separator
    }
    families += (i > 0 ? " " : "") + family;
    sites += (i > 0 ? ";" : "") + site;
  }
  if (!tcpip) families += " IP use:n";
  if (!sna) families += " SNA use:n";
  if (!ippipe) families += " IP.PIPE use:n";
}

BOOL CNonResidentHsvObject::WriteGlobalSitesFile(const CString& componentDir) {
  CString families, sites;
  BuildSiteTexts(families, sites);
  const CString path = componentDir + kGlobalSitesFileName;
  CStdioFile file;
  // modeCreate replaces any sites file left by an earlier seed file; a failed open returns before
  // any environment value is set.
  if (!file.Open(path.str().c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeText)) return FALSE;
  BOOL written = file.WriteString(sites.str().c_str());
  file.Close();
  if (!written) return FALSE;
  // These values are set only after the file holds the sites text: YNW_GLBSITES names that file
  // and VX_HSVLIST repeats its text.
  platform::SetEnvironmentValue("YNW_GLBSITES", path.str());
  platform::SetEnvironmentValue("YNW_FAMILIES", families.str());
  platform::SetEnvironmentValue("HSV_NODEID", m_settings.GetField(F::HsvName).str());
  platform::SetEnvironmentValue("VX_HSVLIST", sites.str());
  return TRUE;
}

int CNonResidentHsvObject::RunSeedTool(const CString& seedFile, const CString& componentDir, const CString& toolDir,
                                       CString& outputPath) {
  // The sites file is rebuilt for every seed file, so each tool run sees the settings as they are
  // at that moment. On failure outputPath names the sites file rather than an output file, and the
  // tool is not started.
  if (!WriteGlobalSitesFile(componentDir)) {
    outputPath = componentDir + kGlobalSitesFileName;
    return kSeedSitesNotWritten;
  }
  platform::SetEnvironmentValue("SQLLIB", "SQLLIB");
  const CString node = m_settings.GetField(F::HsvName);
  outputPath = SeedOutputPath(componentDir, "NonResSeed", seedFile);
  // The tool gets its own path, the seed file and the node id; an empty HsvName sends "*HUB"
  // instead.
  return RunSeedToolProcess({(toolDir + kSeedToolFile).str(), seedFile.str(), node.IsEmpty() ? "*HUB" : node.str()},
                            componentDir, outputPath);
}

void CNonResidentHsvObject::SeedDatabase(const CStringArray* products) {
  CSeedRun run(m_nSeedKind, m_seedDirs, IsSeedRunVisible(), FALSE);
  // Each seed file that CSeedRun processes reaches RunSeedTool through this lambda.
  BOOL ran = run.Run(products, FALSE, [this](const CString& file, const CString& dir, const CString& tool, CString& out) {
    return RunSeedTool(file, dir, tool, out);
  });
  // When the run does not go ahead, nothing is shown or logged.
  if (!ran) return;
  // If no seed file succeeded, no restart is asked for, even when the run flagged one.
  if (!run.m_bAnySucceeded) run.m_bRecycleNeeded = FALSE;
  // The summary and restart message appear only in a visible run; the log line below is written
  // either way.
  if (IsSeedRunVisible()) {
    run.ShowSummary(FALSE);
    if (run.m_bRecycleNeeded) AfxMessageBox(IDS_SEED_NONRESIDENT_RESTART, MB_ICONINFORMATION);
  }
  WriteSeedLogLine(IsDeleteRun(m_nSeedKind) ? "Deleted seed data from Non-Resident HSV.\n\n"
                                            : "Seeded Non-Resident HSV.\n\n");
}
