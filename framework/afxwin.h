// The framework's user-interface part: one API for every backend. Dialog classes, views
// and frames of the system include this header only; no toolkit header comes with it.
#pragma once

#include "framework/afx.h"
#include "framework/app.h"
#include "framework/commdlg.h"
#include "framework/controls.h"
#include "framework/dialog.h"
#include "framework/docview.h"
#include "framework/splitter.h"
#include "framework/wnd.h"
