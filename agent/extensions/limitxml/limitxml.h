// The threshold-override library's exports, which the agent framework finds by name.
//
//   YGT_InitializePredicateParser();                      // once: reads VXAGF_THRESHOLDS
//   AGF_Predicate* p = YGT_GetPredicate(situation, predicate);   // wrapped when the file names it
//
// The threshold file (VXAGF_THRESHOLDS, default "sitthres.xml"):
//   <situation name="CPU_High">
//     <key column="NODE" value="cpu0"> <threshold column="VALUE" value="95"/> </key>
//     <default> <threshold column="VALUE">90</threshold> </default>
//   </situation>
#pragma once

class AGF_Predicate;
class vxagf;

extern "C" {
// 0; the run-time error number when the file cannot be opened; the parser's error code when
// it is malformed (situations before the error stay); 0x21020002 without memory.
int YGT_InitializePredicateParser();
AGF_Predicate* YGT_GetPredicate(vxagf* situation, AGF_Predicate* predicate);
}
