/*
 * Gives the option bits of the customer, media and repository records their text names, one table
 * for each record type. An entry pairs a name with the byte offset and mask that option and
 * setOption take. A search runs through a table entry by entry and has to stop at the null name,
 * as no count is kept beside it.
 */
#include "KRVO10ServerRecords.h"

using namespace KRVO10Option;

const krvo::NamedOptionBit KRVO10CustomerOptionNames[] = {
    {"hidden", hidden},
    {"lockvolumes", lockvolumes},
    {"nodupglobal", nodupglobal},
    {"nodupcustomer", nodupcustomer},
    {"realtimecounts", customerRealtimecounts},
    {nullptr, {0, 0}},
};

// The same text can stand for different bits: lockvolumes is byte 81, mask 0x04 here, but byte
// 320, mask 0x10 for a customer. A name therefore has to be looked up in the table of its own
// record.
const krvo::NamedOptionBit KRVO10MediaOptionNames[] = {
    {"nomovebackwarning", nomovebackwarning},
    {"usesmod43", usesmod43},
    {"defaulttype", defaulttype},
    {"usesman", usesman},
    {"autocontainer", autocontainer},
    {"lockvolumes", mediaLockvolumes},
    {"listinbuilt", listinbuilt},
    {"realtimecounts", realtimecounts},
    {"hidden", mediaHidden},
    {"relaxedbarcode", relaxedbarcode},
    {"stockcontrolled", stockcontrolled},
    {"autostock", autostock},
    {nullptr, {0, 0}},
};

const krvo::NamedOptionBit KRVO10RepositoryOptionNames[] = {
    {"noreslot", noreslot},
    {"forcesman", forcesman},
    {"retainmovingslot", retainmovingslot},
    {"nonext", nonext},
    {"offsite", offsite},
    {"primary", primary},
    {"zerocontainer", zerocontainer},
    {"slotted", slotted},
    {"intoverlap", intoverlap},
    {"noremove", noremove},
    {"nodistribution", nodistribution},
    {"voldelete", voldelete},
    {"internaluse", internaluse},
    {"noslotonmove", noslotonmove},
    {"noslotonmoveincontainer", noslotonmoveincontainer},
    {"purgecontainer", purgecontainer},
    {"requiretagonmove", requiretagonmove},
    {"requirenotagonconfirm", requirenotagonconfirm},
    {"nobackwarddatechange", nobackwarddatechange},
    {"ignorehomeslot", ignorehomeslot},
    {"purgedatacluster", purgedatacluster},
    {"confirmcontainercontents", confirmcontainercontents},
    {"movecontainercontents", movecontainercontents},
    {nullptr, {0, 0}},
};
