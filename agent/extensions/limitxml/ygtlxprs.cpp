/*
 * Reads the threshold file with expat, once per process, into a global ordered array of situation
 * trees keyed by situation name. YGT_GetPredicate wraps a situation's predicate when its name is
 * found there. Start and end tags are sent through kElements to the handler for their element
 * name. A shared parse context carries the node being built, the open threshold, the text
 * collected so far and a depth counter for skipped elements. YGT_InitializePredicateParser must
 * run first; until it has, no predicate is wrapped.
 */
#include <errno.h>
#include <expat.h>
#include <stdio.h>
#include <string.h>

#include <new>
#include <string>
#include <vector>
#include <algorithm>

#include "agent/extensions/limitxml/agf.h"
#include "agent/extensions/limitxml/limitxml.h"
#include "agent/extensions/limitxml/ygtlxcfg.h"
#include "agent/extensions/limitxml/ygtlxprd.h"
#include "agent/messaging/ygtbuoar.h"
#include "agent/messaging/ygtbustr.h"
#include "platform/path.h"
#include "runtime/yrs/bss1.h"
#include "runtime/yrs/ras1.h"

RAS1_UNIT("ygtlxprs");

namespace {

constexpr int kNoMemory = 0x21020002;
constexpr int kSituationGrowth = 50;
// Caps the text collected for one threshold; characters beyond it are dropped.
constexpr size_t kTextMax = 4001;
constexpr size_t kBlock = 10240;
constexpr unsigned kThresholdTrace = 0x08;
constexpr const char* kDefaultFile = "sitthres.xml";
constexpr const char* kDummyName = "DUMMY SIT";

// Null until the first init, then kept for the life of the process. Entries are keyed by each root
// node's value, which holds the situation name.
OrderedArray* g_situations = nullptr;

struct ThresholdParseContext {
  AGF_PredicateConfig* current;
  AGF_ThresholdConfig* threshold;
  char text[kTextMax + 1];
  unsigned short textLength;
  // Starts at 0; while it is positive, start and end tags only move the counter.
  int ignoreDepth;  // elements inside a refused one, which are skipped with it
};

const char* Attribute(const char** attributes, const char* name) {
  for (int i = 0; attributes && attributes[i]; i += 2)
    if (AGF_CaseCompare(attributes[i], name) == 0) return attributes[i + 1];
  return nullptr;
}

// Depth 1 means the refused element's own end tag only brings the counter back to 0, so its end
// handler never runs.
void Refuse(ThresholdParseContext* c, const char* why, const char* name) {
  RAS1_ENTRY("startElement");
  RAS1_LINE(RAS1_ERROR, "%s element %s ignored, with everything inside it.", name, why);
  c->ignoreDepth = 1;
}

void sitStart(ThresholdParseContext* c, const char* element, const char** attributes) {
  RAS1_ENTRY("sitStart");
  RAS1_ENTER();
  // A nested situation is refused with everything inside it; the outer one stays current and keeps
  // collecting siblings.
  if (c->current) {
    Refuse(c, "inside a situation", element);
    RAS1_EXIT_VOID();
    return;
  }
  const char* name = Attribute(attributes, "name");
  if (!name) {
    RAS1_LINE(RAS1_ERROR, "situation element does not have a name attributes!");
    // A situation without a name is still stored, under kDummyName.
    name = kDummyName;
  }
  // The root key has an empty column, so its condition always holds. If allocation fails, current
  // stays null and the thresholds inside are refused as outside a situation.
  AGF_KeyConfig* node = new (std::nothrow) AGF_KeyConfig(nullptr, nullptr, name);
  c->current = node;
  c->threshold = nullptr;
  RAS1_EXIT_VOID();
}

void sitEnd(ThresholdParseContext* c, const char*) {
  RAS1_ENTRY("sitEnd");
  RAS1_ENTER();
  AGF_KeyConfig* node = static_cast<AGF_KeyConfig*>(c->current);
  if (node && node->Value()) {
    // On success the array owns the node; on failure it is deleted here, so a later duplicate
    // never replaces the first definition.
    int status = g_situations->AddEntry(const_cast<char*>(node->Value()), node);
    if (status != 0) {
      // The first of two situations of one name stays in force (the array keeps it).
      std::string line = std::string("Situation ") + node->Value() +
                         (status == 3 ? " is defined more than once; the first definition is used."
                                      : " could not be stored.");
      RAS1_LINE(RAS1_ERROR, "%s", line.c_str());
      VXAGF_insert_log("QLIMTX02", line.c_str(), "XML Parser");
      delete node;
    }
  } else {
    delete node;
  }
  c->current = nullptr;
  c->threshold = nullptr;
  RAS1_EXIT_VOID();
}

// Also handles default, which has no column attribute; the empty column makes a default always
// hold, so it applies whenever no earlier key matched.
void keyStart(ThresholdParseContext* c, const char* element, const char** attributes) {
  RAS1_ENTRY("keyStart");
  RAS1_ENTER();
  if (!c->current) {
    Refuse(c, "outside a situation", element);
    RAS1_EXIT_VOID();
    return;
  }
  const char* column = Attribute(attributes, "column");
  const char* value = Attribute(attributes, "value");
  // Only logged; the node is still made, with an empty column or an empty compared value.
  if (!column || !value) RAS1_LINE(RAS1_ERROR, "key element specified without a column or value!");
  AGF_KeyConfig* parent = static_cast<AGF_KeyConfig*>(c->current);
  AGF_KeyConfig* node = new (std::nothrow) AGF_KeyConfig(parent, column, value);
  if (node && parent->AppendNewConfig(node) != 0) {
    delete node;
    node = nullptr;
  }
  if (!node) {
    Refuse(c, "without memory", element);
    RAS1_EXIT_VOID();
    return;
  }
  c->current = node;
  RAS1_EXIT_VOID();
}

void keyEnd(ThresholdParseContext* c, const char*) {
  RAS1_ENTRY("keyEnd");
  RAS1_ENTER();
  // Moves back to the parent; for a key directly under a situation that is the root, so later
  // thresholds attach to the situation again.
  if (c->current) c->current = c->current->Parent();
  RAS1_EXIT_VOID();
}

void threshStart(ThresholdParseContext* c, const char* element, const char** attributes) {
  RAS1_ENTRY("threshStart");
  RAS1_ENTER();
  const char* column = Attribute(attributes, "column");
  if (!c->current) {
    Refuse(c, "outside a situation", element);
  } else if (!column) {
    Refuse(c, "without a column", element);
  } else {
    AGF_KeyConfig* parent = static_cast<AGF_KeyConfig*>(c->current);
    // A missing value attribute becomes an empty value; text inside the element can replace it in
    // threshEnd.
    AGF_ThresholdConfig* node = new (std::nothrow) AGF_ThresholdConfig(parent, column, Attribute(attributes, "value"));
    if (node && parent->AppendNewConfig(node) != 0) {
      delete node;
      node = nullptr;
    }
    if (!node) Refuse(c, "without memory", element);
    c->threshold = node;
  }
  RAS1_EXIT_VOID();
}

void threshEnd(ThresholdParseContext* c, const char*) {
  RAS1_ENTRY("threshEnd");
  RAS1_ENTER();
  // Text replaces the attribute only when some text was collected, so <threshold column="V"
  // value="1"/> keeps 1 and "  2 " inside the element gives 2.
  if (c->threshold && c->textLength > 0) {
    c->text[c->textLength] = '\0';
    c->threshold->SetValue(c->text);
    RAS1_LINE(kThresholdTrace, "Threshold = %s", c->text);
  }
  c->threshold = nullptr;
  RAS1_EXIT_VOID();
}

struct Element {
  const char* name;
  void (*start)(ThresholdParseContext*, const char*, const char**);
  void (*end)(ThresholdParseContext*, const char*);
};
constexpr Element kElements[] = {
    {"situation", sitStart, sitEnd},
    {"key", keyStart, keyEnd},
    {"threshold", threshStart, threshEnd},
    {"default", keyStart, keyEnd},
};

// Needs equal length as well as a match over that length, so "thresholds" and "situatio" are not
// taken as threshold and situation.
const Element* Find(const char* name) {
  size_t length = strlen(name);
  for (const Element& e : kElements)
    if (strlen(e.name) == length && BSS1_Match(name, e.name, static_cast<int>(length)) == 0) return &e;
  return nullptr;
}

void XMLCALL startElement(void* data, const XML_Char* name, const XML_Char** attributes) {
  RAS1_ENTRY("startElement");
  ThresholdParseContext* c = static_cast<ThresholdParseContext*>(data);
  // Reset at each start tag, so text that comes before a child element is dropped.
  c->textLength = 0;
  // Example: a refused nested situation sets depth 1; its threshold raises it to 2, that end tag
  // lowers it to 1, and the situation's end tag lowers it to 0.
  if (c->ignoreDepth > 0) {
    ++c->ignoreDepth;
    return;
  }
  const Element* e = Find(name);
  if (e) e->start(c, name, attributes);
  else RAS1_LINE(RAS1_ERROR, "Didn't find match for tag %s.", name);
}

void XMLCALL endElement(void* data, const XML_Char* name) {
  RAS1_ENTRY("endElement");
  ThresholdParseContext* c = static_cast<ThresholdParseContext*>(data);
  if (c->ignoreDepth > 0) {
    --c->ignoreDepth;
  } else if (const Element* e = Find(name)) {
    e->end(c, name);
  } else {
    RAS1_LINE(RAS1_ERROR, "Didn't find match for %s.", name);
  }
  c->textLength = 0;
}

// Trims blanks from both ends of each chunk and appends the rest. A threshold whose text runs "\n
// ab", a comment, then "\n  cd  \n" collects "abcd", because comments do not reset the text.
void XMLCALL characterData(void* data, const XML_Char* text, int length) {
  ThresholdParseContext* c = static_cast<ThresholdParseContext*>(data);
  const char* begin = text;
  const char* end = text + length;
  auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; };
  while (begin < end && blank(*begin)) ++begin;
  while (end > begin && blank(end[-1])) --end;
  // textLength never exceeds kTextMax, so room cannot go below 0; the extra byte in text holds the
  // terminator written in threshEnd.
  size_t room = kTextMax - c->textLength;
  size_t n = std::min(room, static_cast<size_t>(end - begin));
  memcpy(c->text + c->textLength, begin, n);
  c->textLength = static_cast<unsigned short>(c->textLength + n);
}

int parserData(XML_Parser parser, ThresholdParseContext* c) {
  RAS1_ENTRY("parserData");
  RAS1_ENTER();
  const char* path = BSS1_GetEnv("VXAGF_THRESHOLDS", kDefaultFile);
  // An empty setting also falls back to sitthres.xml.
  if (!path || !*path) path = kDefaultFile;
  FILE* file = fopen(platform::ResolvePath(path).c_str(), "r");
  if (!file) {
    // Returns errno from the failed open, for example 2 when the file does not exist.
    int status = errno;
    RAS1_LINE(RAS1_ERROR, "Unable to open user threshold file: %s", path);
    RAS1_EXIT(status);
    return status;
  }
  int status = 0;
  std::vector<char> block(kBlock);
  for (;;) {
    size_t n = fread(block.data(), 1, kBlock, file);
    // A short read marks the final call. For a file of exactly 20480 bytes, two full reads are
    // followed by a read of 0 bytes, which is passed as the final one.
    bool last = n < kBlock;
    if (XML_Parse(parser, block.data(), static_cast<int>(n), last) == XML_STATUS_ERROR) {
      // The expat error code becomes init's return value; situations stored before the error stay
      // in the array.
      status = XML_GetErrorCode(parser);
      char line[512];
      snprintf(line, sizeof line, "Parse error %s in %s, line %d", XML_ErrorString(static_cast<XML_Error>(status)),
               path, static_cast<int>(XML_GetCurrentLineNumber(parser)));
      RAS1_LINE(RAS1_ERROR, "%s", line);
      VXAGF_insert_log("QLIMTX01", line, "XML Parser");
      break;
    }
    if (last) break;
  }
  fclose(file);
  // A situation left open by an error is not stored half-built.
  if (c->current) {
    // Climbs to the root so that a key left open inside a broken situation is freed together with
    // its situation.
    AGF_PredicateConfig* top = c->current;
    while (top->Parent()) top = top->Parent();
    delete top;
    c->current = nullptr;
  }
  RAS1_EXIT(status);
  return status;
}

}  // namespace

extern "C" int YGT_InitializePredicateParser() {
  RAS1_ENTRY("YGT_InitializePredicateParser");
  RAS1_ENTER();
  // Any later call returns 0 at once, even when the first read failed, because the array already
  // exists.
  if (g_situations) {
    RAS1_EXIT(0);
    return 0;
  }
  // Created before the file is read, so a missing or malformed file still leaves an array that
  // lookups can use.
  g_situations = new (std::nothrow) OrderedArray(VXAGF_strcmp, kSituationGrowth);
  if (!g_situations) {
    RAS1_LINE(RAS1_ERROR, "Unable to allocate memory for sitlist.");
    RAS1_EXIT(kNoMemory);
    return kNoMemory;
  }
  // Value-initialized, so current, threshold, textLength and ignoreDepth all start at zero.
  ThresholdParseContext* context = new (std::nothrow) ThresholdParseContext();
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (!context || !parser) {
    delete context;
    if (parser) XML_ParserFree(parser);
    RAS1_EXIT(kNoMemory);
    return kNoMemory;
  }
  XML_SetElementHandler(parser, startElement, endElement);
  XML_SetCharacterDataHandler(parser, characterData);
  XML_SetUserData(parser, context);
  int status = parserData(parser, context);
  XML_ParserFree(parser);
  delete context;
  RAS1_EXIT(status);
  return status;
}

// Returns the given predicate unchanged when the situation, its name, the array or the predicate
// is missing, or when the name is not found. A returned wrapper owns the given predicate.
extern "C" AGF_Predicate* YGT_GetPredicate(vxagf* situation, AGF_Predicate* predicate) {
  RAS1_ENTRY("YGT_GetPredicate");
  RAS1_ENTER();
  AGF_Predicate* result = predicate;
  const char* name = situation ? situation->SituationName() : nullptr;
  AGF_KeyConfig* node =
      g_situations && name ? static_cast<AGF_KeyConfig*>(g_situations->FindEntry(const_cast<char*>(name))) : nullptr;
  if (node && predicate) {
    AGF_ConfigurablePredicate* wrapper = new (std::nothrow) AGF_ConfigurablePredicate(predicate, node);
    if (wrapper) {
      RAS1_LINE(RAS1_DETAIL, "Using local thresholds to override situation thresholds.");
      result = wrapper;
    } else {
      RAS1_LINE(RAS1_ERROR, "Unable to allocate memory for AGF_ConfigurablePredicate, using situation predicates");
    }
  }
  RAS1_EXIT(0);
  return result;
}
