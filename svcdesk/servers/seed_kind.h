// The kinds of a seeding run and the string table of the seeding dialogs and messages.
//
//   int kind = (hsvData ? SEED_HSV_DATA : 0) + (vpqData ? SEED_VPQ_DATA : 0);   // 1, 2 or 3
//   if (IsDeleteRun(kind * 10)) ...                                             // 10, 20, 30
#pragma once

#include "platform/wintypes.h"

enum SeedKind : int {
  SEED_HSV_DATA = 1,
  SEED_VPQ_DATA = 2,
  SEED_BOTH = 3,
  DELETE_HSV_DATA = 10,
  DELETE_VPQ_DATA = 20,
  DELETE_BOTH = 30,
};

// Codes of 10 and more delete seed data; only 1 to 3 take seed files.
inline bool IsDeleteRun(int kind) { return kind >= DELETE_HSV_DATA; }
inline bool TakesSeedFiles(int kind) { return kind >= SEED_HSV_DATA && kind <= SEED_BOTH; }
// Management-server data wanted (1, 3, 10, 30); portal data wanted (2, 3, 20, 30).
inline bool WantsHsvData(int kind) { return kind == 1 || kind == 3 || kind == 10 || kind == 30; }
inline bool WantsVpqData(int kind) { return kind == 2 || kind == 3 || kind == 20 || kind == 30; }

// Messages of the seeding runs.
constexpr UINT IDS_SEED_HSV_NOT_RUNNING = 0x8083;
constexpr UINT IDS_SEED_HSV_START_FAILED = 0x8084;
constexpr UINT IDS_SEED_NO_TOOL = 0x80e5;
constexpr UINT IDS_UNSEED_NO_TOOL = 0x80e6;
constexpr UINT IDS_SEED_NO_FILES = 0x80e7;
constexpr UINT IDS_UNSEED_NO_FILES = 0x80e8;
constexpr UINT IDS_SEED_PRODUCT_TITLE = 0x80e9;
constexpr UINT IDS_SEED_COMPLETE = 0x80ea;
constexpr UINT IDS_UNSEED_COMPLETE = 0x80eb;
constexpr UINT IDS_SEED_RECYCLE_QUESTION = 0x80ee;
constexpr UINT IDS_UNSEED_PRODUCT_TITLE = 0x80f0;
constexpr UINT IDS_SEED_NONRESIDENT_RESTART = 0x80f1;
constexpr UINT IDS_SEED_SUMMARY_MISSING = 0x80ec;  // ours: the summary log could not be created
// The product dialog.
constexpr UINT IDS_SEED_COL_PRODUCT = 0x814e;
constexpr UINT IDS_SEED_COL_FILE = 0x814f;
constexpr UINT IDS_SEED_COL_VERSION = 0x808e;
constexpr UINT IDS_SEED_COL_DIRECTORY = 0x8150;
constexpr UINT IDS_SEED_NO_PRODUCTS = 0x8151;
constexpr UINT IDS_SEED_SELECT_PRODUCTS = 0x8152;
// The location and options dialogs.
constexpr UINT IDS_SEED_CAPTION = 0x816e;
constexpr UINT IDS_SEED_SELECT_DATA = 0x810d;
// The node dialog.
constexpr UINT IDS_NODE_ID_BLANK = 0x8102;
constexpr UINT IDS_NODE_ID_HAS_BLANKS = 0x8103;
