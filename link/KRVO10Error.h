// The server's return codes: one table of number, name and text.
#pragma once

#include <cstddef>

// X(name, code, text) for every return code with a text of its own; the others read as the
// fallback text. Four are made by the client: ReceiveFailed and SendFailed by the transport,
// AuthorizationFailure and ConnectionFailed by the session's Connect.
#define KRVO10_RETURN_CODES(X)                                                                     \
  X(OK, 0, "Request OK")                                                                           \
  X(UnknownCommand, 1, "Unknown Command")                                                          \
  X(UnknownCustomer, 2, "Unknown Customer-ID")                                                     \
  X(UnknownMedia, 3, "Unknown Media-ID")                                                           \
  X(UnknownVolume, 4, "Unknown Volume-ID")                                                         \
  X(UnknownRepository, 5, "Unknown Repository-ID")                                                 \
  X(UnknownZone, 6, "Unknown Zone")                                                                \
  X(UnknownSite, 7, "Unknown Site")                                                                \
  X(CustomerDefined, 8, "Customer-ID already defined")                                             \
  X(MediaDefined, 9, "Media-ID already defined")                                                   \
  X(VolumeDefined, 10, "Volume-ID already defined")                                                \
  X(RepositoryDefined, 11, "Repository-ID already defined")                                        \
  X(ZoneDefined, 12, "Zone already defined")                                                       \
  X(SiteDefined, 13, "Site already defined")                                                       \
  X(InvalidArgumentLength, 14, "Invalid argument length. Perhaps your client needs upgrading!")    \
  X(ReceiveFailed, 15, "Received failed")                                                          \
  X(MoreRecentUpdate, 16, "A more recent update has been performed on this record")                \
  X(DataNotChanged, 17, "No update as data has not changed")                                       \
  X(InvalidReplyLength, 18, "Invalid reply length")                                                \
  X(InvalidLocationIndex, 19, "Invalid location index")                                            \
  X(FileCreationError, 20, "File creation error")                                                  \
  X(StorageExceeded, 21, "Allocated storage exceeded")                                             \
  X(UserUndefined, 22, "User-ID is undefined")                                                     \
  X(AuthorizationFailure, 23, "Authorization failure")                                             \
  X(ConnectionFailed, 24, "Connection to server failed")                                           \
  X(SendFailed, 25, "Send failed or timed-out")                                                    \
  X(UnsupportedBarcode, 26, "Unsupported Barcode format")                                          \
  X(DatabaseWriteFailed, 27, "Database Write operation failed")                                    \
  X(NoLogon, 28, "Operation was denied as no logon has been performed")                            \
  X(TargetRepositoryUnknown, 29, "Target Repository is unknown")                                   \
  X(ActualRepositoryUnknown, 30, "Actual Repository is unknown")                                   \
  X(ScannedRepositoryUnknown, 31, "Last Scanned Repository-ID was unknown")                        \
  X(TemporaryRepositoryUnknown, 32, "Temporary Repository was unknown")                            \
  X(TargetSlotExceeded, 33, "Target Slot exceeded Repository maximum")                             \
  X(ActualSlotExceeded, 34, "Actual Slot exceeded Repository maximum")                             \
  X(ScannedSlotExceeded, 35, "Last Scanned Slot exceeded Repository maximum")                      \
  X(TemporarySlotExceeded, 36, "Temporary Slot exceeded Repository maximum")                       \
  X(IllegalKey, 37, "An illegal key value was specified")                                          \
  X(DatabaseDeleteFailed, 38, "Database Delete failed, reason in feedback")                        \
  X(ResolveFailed, 39, "Resolve of slot failed")                                                   \
  X(SecurityDenied, 40, "Security does not allow this operation")                                  \
  X(SimpleManagementDisabled, 41, "Volume uses Simple Management, but Repository has it disabled") \
  X(RepositoryUnchangedSlotZero, 42, "Repository is unchanged, and new slot is zero")              \
  X(EmailFailed, 43, "Email Request Failed, (see feedback)")                                       \
  X(DatabaseReadFailed, 44, "Database Read Failed")                                                \
  X(InvalidData, 45, "Record contained invalid data")                                              \
  X(NoSimpleManagementRule, 46, "No matching simple management rule found")                        \
  X(InternalError, 47, "An internal error has orrured")                                            \
  X(UserDefined, 48, "User-ID is already defined")                                                 \
  X(UnknownUser, 49, "Unknown User-ID")                                                            \
  X(ReservedKey, 50, "Reserved Key value was used")                                                \
  X(AccessRevoked, 52, "Logon failed as access has been revoked")                                  \
  X(SignedOutToOtherUser, 53, "Signed-Out failed as volume is out to different user")              \
  X(UnauthorizedAddress, 54, "User is unauthorized from this IP address")                          \
  X(LogonCancelled, 55, "Logon Attempt Cancelled")                                                 \
  X(DatabaseOpenFailed, 56, "Database Open Failed")                                                \
  X(DatabaseCursorFailed, 57, "Database Cursor Failed")                                            \
  X(UpdateFollowup, 58, "Update OK, but marked for followup")                                      \
  X(SlotZero, 59, "Can not update slot to zero")                                                   \
  X(NoUpdateRequested, 60, "No Update performed on request of Client or Server")                   \
  X(ScannedNotInList, 61, "Scanned Volume is not in the list")                                     \
  X(EmptyText, 62, "")                                                                             \
  X(NoNextRepository, 64, "New Target Repository has no Next Repository")                          \
  X(TargetRepositoryLocked, 65, "Old Target Repository is locked to disallow re-moves")            \
  X(DeleteNotAllowed, 66, "Actual Repository does not allow Volume Delete")                        \
  X(BarcodeInvalidData, 67, "Barcode has invalid data")                                            \
  X(InvalidOption, 68, "Invalid value in options")                                                 \
  X(InvalidCurrentPassword, 69, "Invalid current password")                                        \
  X(PasswordDisallowed, 70, "New password dis-allowed")                                            \
  X(BadConsignmentStatus, 71, "Bad Consignment Status")                                            \
  X(VersionMismatch, 72, "Client/Server Version Mismatch. Please upgrade client")                  \
  X(RegisteredContainer, 73, "You can not update a registered container")                          \
  X(NotHoliday, 74, "Date is not a holiday")                                                       \
  X(ServerOutOfMemory, 75, "Server out of memory")                                                 \
  X(UnknownGroup, 76, "Unknown Group-ID")                                                          \
  X(GroupDefined, 77, "Group-ID is already defined")                                               \
  X(GroupInUse, 78, "Group is currently in use and can not be deleted")                            \
  X(UndefinedDataCluster, 79, "Undefined Data Cluster")                                            \
  X(UndefinedContainer, 80, "Undefined Container-ID")                                              \
  X(DisallowedVolumeSerial, 81, "Disallowed Volume Serial. (see Media or Repository options)")     \
  X(RecordLocked, 82, "Update failed. Record is locked and must be unlocked by Administrator")     \
  X(MoveLocked, 83, "Move failed. Volume is in a Move-Lock status")                                \
  X(DisallowedUser, 84, "Disallowd UserID. See Group Definition")                                  \
  X(RoleSuperior, 85, "Unable to modify user as role is supperior")                                \
  X(UploadNotPossible, 86, "File Upload not possible")                                             \
  X(UploadFailed, 87, "File Upload failed")                                                        \
  X(TransactionFailed, 88, "Database Error: Unable to create transaction handle")                  \
  X(FileAddFailed, 89, "File Add Failed")                                                          \
  X(DependencyRemains, 90, "Can not delete as a dependency remains. Remove Dependency to delete.") \
  X(ChildLimit, 91, "Unable to add item as child limit has been reached")                          \
  X(DownloadFailed, 92, "File download failed")                                                    \
  X(ContainerInContainer, 93, "Can not add a container to a container")                            \
  X(ClientUpdateFailed, 94, "Client update failed")                                                \
  X(DisallowedMediaType, 95, "Disallowed Media Type. See Customer Definition")                     \
  X(DisallowedCustomer, 96, "Disallowed Customer. See Server Settings")                            \
  X(BarcodeModuloSuffix, 97, "Barcode has invalid modulo 43 suffix")                               \
  X(UnknownDRStrategy, 98, "Unknown DR Strategy")                                                  \
  X(DRStrategyDefined, 99, "DR Strategy already defined")                                          \
  X(VolserExistsGlobally, 100,                                                                     \
    "Volser exists already globally which has been set as not permitted")                          \
  X(VolserExistsInCustomer, 101,                                                                   \
    "Volser exists already within this Customer which has been set as not permitted")              \
  X(NoHomeRepository, 102, "Volser has no Home Repository")                                        \
  X(VolumeErrant, 103, "Volume is errant")                                                         \
  X(NoUpdatePerformed, 104, "No update prerformed")                                                \
  X(DependencyLoop, 105, "Parent value creates dependency loop")                                   \
  X(ContainerTagRequired, 106, "New Repository requires that container tag be set")                \
  X(ContainerTagForbidden, 107, "New Repository requires that container tag be removed")           \
  X(MoveDateInPast, 109,                                                                           \
    "You can not change the Volume next move date to a date in the past when the Volume is in "    \
    "this Repository")                                                                             \
  X(ZoneChangeNotPermitted, 110, "The proposed Repository Zone Change is not permitted")           \
  X(RenameFailed, 111, "Volume rename failed")                                                     \
  X(VolumeInDRStrategy, 112, "Volume already exists in the current DR Strategy")                   \
  X(TargetCapacityExceeded, 113, "Volume Target Repository exceeds capacity")                      \
  X(ContainerAssignmentError, 114, "Container assignment error")                                   \
  X(BarcodeConversionInvalid, 115, "Barcode conversion values are invalid")                        \
  X(NotInDirectoryGroup, 116, "User is not a member of 'Vellamorn Users' Active Directory Group")  \
  X(DigestWithDirectory, 117, "MD5 password used with Active Directory authentication")            \
  X(NotMovingHere, 118, "Volume is not moving to the Repository you are scanning")                 \
  X(AlreadyConfirmedHere, 119, "Volume is already confirmed into the Repository you are scanning") \
  X(DictionaryLookupError, 120, "Dictionary lookup error")                                         \
  X(SingleSignOnFailed, 121, "Single Sign-On unsuccessful")                                        \
  X(StockIdRequired, 122, "Volume requires a valid Stock-ID")                                      \
  X(InsufficientStock, 123, "Insufficient Stock to allow Volume to be added")                      \
  X(StockFilterMismatch, 124, "Volume does not match the filters for the assigned Stock-ID")       \
  X(StockNotEnabled, 125, "Selected Stock is not enabled")                                         \
  X(CustomerMismatch, 126, "Customer-ID Mismatch")                                                 \
  X(MediaMismatch, 127, "Media-ID Mismatch")                                                       \
  X(SlotAllocationError, 128, "Slot allocation error")                                             \
  X(NotStockControlled, 129, "Volume Media Type is not under Stock Control")                       \
  X(UnknownCatalogEntry, 130, "Unknown Catalog Entry")                                             \
  X(InitialRepository, 131,                                                                        \
    "You can not delete a Repository that is defined as the Initial Repository")                   \
  X(DuplicateBarcode, 132, "Duplicate Barcode")                                                    \
  X(EmptyFile, 133, "Empty Filee")                                                                 \
  X(UnknownError, 255,                                                                             \
    "Unknown Error. Perhaps your Client is older than the Server and needs upgrading")

// The base type is one byte, so a listed code above 255 does not compile. This matches the 256
// entries of the text table and of the session's replyCounters, both of which are indexed by code.
// The enum is unscoped, so its values convert to int without a cast: Connect and Logon return them
// as int, and reply codes are compared with them directly. Gaps in the list have no enumerator,
// but the server's reply may still carry such a number, so code that switches on a return code
// needs a default case.
enum KRVO10ReturnCode : unsigned char {
// The name is pasted onto the prefix, so X(OK, 0, "Request OK") becomes kKRVO10OK = 0, and
// X(NoLogon, 28, ...) becomes kKRVO10NoLogon = 28. The text is ignored here. Names in the list
// must therefore be valid as the tail of an identifier and must differ from one another, or the
// enum does not compile. A repeated number would compile, but in the text table the later entry
// would replace the earlier one.
#define KRVO10_RETURN_CODE_ENUM(name, code, text) kKRVO10##name = code,
  // KRVO10Error.cpp expands the same list into pairs of code and text, so a new entry in the list
  // gives both the enumerator and its message, and the two cannot drift apart. The numbers are
  // what server and client exchange, so an existing one must keep its meaning. The helper macro is
  // removed after use, while the list macro stays defined because the source file needs it.
  KRVO10_RETURN_CODES(KRVO10_RETURN_CODE_ENUM)
#undef KRVO10_RETURN_CODE_ENUM
};

// The text of a return code (fallback texts for codes without one; above 255 as 255).
const char* KRVO10StrError(unsigned code);
// The same copied into the caller's buffer (at most size - 1 characters); returns the buffer.
char* KRVO10StrError(unsigned code, char* text, size_t size);
