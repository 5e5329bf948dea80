// Copies of lists and maps together with the structures they own through marks: every owned
// structure reachable from the source is copied once (a cycle stays a cycle), so the copy owns
// only structures of its own.
#pragma once

class CDS_List;
class DsMap;

void Ds_CopyList(CDS_List* dst, const CDS_List* src);
void Ds_CopyMap(DsMap* dst, const DsMap* src);
