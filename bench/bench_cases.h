// The cases of the suite, registered in the order they run and report.
#pragma once

namespace zevo::bench {

// get in each version, with the files unchanged and rewritten before each
// call, and the floor: reading and parsing the three files a get needs.
void RegisterGetCases();
// set that changes nothing, set that changes one advanced option, and
// clean_cache, with the placeholder daemons running.
void RegisterSetCases();
// What an administrator would otherwise run: testparm, and the whole
// zevo-api process.
void RegisterPeerCases();
// A preview beside the set it previews, both as zevo-api processes in the
// tree's namespace, with the SMB service off and on.
void RegisterPreviewCases();
// get, the floor and a one-option set on smb.conf files of growing size.
void RegisterGrowthCases();
// The status, a set kept in the history, the history's size and paging,
// and smbstatus's answer, as smb.conf and the clients grow.
void RegisterCostCases();

}  // namespace zevo::bench
