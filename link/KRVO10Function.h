// The server's function codes: one table of number and name for every client of the link. The
// stand-in server keeps its own numbers.
#pragma once

#include <cstddef>
#include <cstdint>

// X(identifier, code, name) for every named code; code 41 carries the name of code 51.
#define KRVO10_FUNCTION_TABLE(X)                                    \
  X(AddCustomer, 1, "Add-Customer")                                 \
  X(GetCustomer, 2, "Get-Customer")                                 \
  X(ListCustomer, 3, "List-Customer")                               \
  X(DeleteCustomer, 4, "Delete-Customer")                           \
  X(UpdateCustomer, 5, "Update-Customer")                           \
  X(AddMedia, 6, "Add-Media")                                       \
  X(GetMedia, 7, "Get-Media")                                       \
  X(ListMedia, 8, "List-Media")                                     \
  X(DeleteMedia, 9, "Delete-Media")                                 \
  X(UpdateMedia, 10, "Update-Media")                                \
  X(AddVolume, 11, "Add-Volume")                                    \
  X(GetVolume, 12, "Get-Volume")                                    \
  X(ListVolume, 13, "List-Volume")                                  \
  X(DeleteVolume, 14, "Delete-Volume")                              \
  X(UpdateVolume, 15, "Update-Volume")                              \
  X(UpdateLocation, 16, "Update-Location")                          \
  X(GetLocation, 17, "Get-Location")                                \
  X(AddRepository, 18, "Add-Repository")                            \
  X(GetRepository, 19, "Get-Repository")                            \
  X(ListRepository, 20, "List-Repository")                          \
  X(DeleteRepository, 21, "Delete-Repository")                      \
  X(UpdateRepository, 22, "Update-Repository")                      \
  X(AddZone, 23, "Add-Zone")                                        \
  X(GetZone, 24, "Get-Zone")                                        \
  X(ListZone, 25, "List-Zone")                                      \
  X(DeleteZone, 26, "Delete-Zone")                                  \
  X(UpdateZone, 27, "Update-Zone")                                  \
  X(AddSite, 28, "Add-Site")                                        \
  X(GetSite, 29, "Get-Site")                                        \
  X(ListSite, 30, "List-Site")                                      \
  X(DeleteSite, 31, "Delete-Site")                                  \
  X(UpdateSite, 32, "Update-Site")                                  \
  X(Logon, 33, "Logon")                                             \
  X(SplitBarCode, 34, "Split-BarCode")                              \
  X(ResolveLocation, 35, "Resolve-Location")                        \
  X(IDServer, 36, "ID-Server")                                      \
  X(MessageOfTheDay, 37, "Message-of-the-day")                      \
  X(GetVolumeAbsolute, 38, "Get-Volume-Absolute")                   \
  X(CalculateSimpleManagement, 39, "Calculate-SimpleManagement")    \
  X(Ping, 40, "Ping")                                               \
  X(ListUsers41, 41, "List-Users")                                  \
  X(GetStats, 42, "GetStats")                                       \
  X(EmailSupport, 43, "Email-Support")                              \
  X(GetCluster, 44, "Get-Cluster")                                  \
  X(PutCluster, 45, "Put-Cluster")                                  \
  X(FindVolume, 46, "Find-Volume")                                  \
  X(GetSimpleManagement, 47, "Get-Simple-Management")               \
  X(PutSimpleManagement, 48, "Put-Simple-Management")               \
  X(AddUser, 49, "Add-User")                                        \
  X(GetUser, 50, "Get-User")                                        \
  X(ListUsers, 51, "List-Users")                                    \
  X(DeleteUsers, 52, "Delete-Users")                                \
  X(UpdateUser, 53, "Update-User")                                  \
  X(PutConsignment, 54, "Put-Consignment")                          \
  X(GetConsignment, 55, "Get-Consignment")                          \
  X(ListCluster, 56, "List-Cluster")                                \
  X(ListSimpleManagement, 57, "List-Simple-Management")             \
  X(ListTracking, 58, "List Tracking")                              \
  X(ResolveZone, 59, "Resolve-Zone")                                \
  X(JournalEntry, 60, "Journal-Entry")                              \
  X(AddPool, 61, "Add-Pool")                                        \
  X(GetPool, 62, "Get-Pool")                                        \
  X(ListPool, 63, "List-Pool")                                      \
  X(DeletePool, 64, "Delete-Pool")                                  \
  X(UpdatePool, 65, "Update-Pool")                                  \
  X(ListPoolMatches, 68, "List-PoolMatches")                        \
  X(GetBarcode, 69, "Get-Barcode")                                  \
  X(PutBarcode, 70, "Put-Barcode")                                  \
  X(GetOptions, 71, "Get-Options")                                  \
  X(PutOptions, 72, "Put-Options")                                  \
  X(ResetPassword, 73, "Reset-Password")                            \
  X(ListConsignment, 74, "List-Consignment")                        \
  X(ListDSN, 75, "List-DSN")                                        \
  X(EraseDSN, 76, "Erase-DSN")                                      \
  X(AddDSN, 77, "Add-DSN")                                          \
  X(RegisterContainer, 78, "Register-Container")                    \
  X(GetHoliday, 79, "Get-Holiday")                                  \
  X(PutHoliday, 80, "Put-Holiday")                                  \
  X(CheckHoliday, 81, "Check-Holiday")                              \
  X(GetJournalList, 82, "Get-JournalList")                          \
  X(PutJournalList, 83, "Put-JournalList")                          \
  X(GetAttribute, 84, "Get-Attribute")                              \
  X(PutAttribute, 85, "Put-Attribute")                              \
  X(AddNote, 86, "Add-Note")                                        \
  X(ListNotes, 87, "List-Notes")                                    \
  X(ListAttributes, 88, "List-Attributes")                          \
  X(GetContainer, 89, "Get-Container")                              \
  X(AddGroup, 90, "Add-Group")                                      \
  X(GetGroup, 91, "Get-Group")                                      \
  X(ListGroups, 92, "List-Groups")                                  \
  X(DeleteGroup, 93, "Delete-Group")                                \
  X(UpdateGroup, 94, "Update-Group")                                \
  X(ListContainerContents, 95, "List-ContainerContents")            \
  X(RegisterClient, 96, "RegisterClient")                           \
  X(GetAttributeType, 97, "Get-AttributeType")                      \
  X(PutAttributeType, 98, "Put-AttributeType")                      \
  X(UploadFileSection, 99, "Upload-FileSection")                    \
  X(AddFile, 100, "Add-File")                                       \
  X(ListFile, 101, "List-File")                                     \
  X(DeleteFile, 102, "Delete-File")                                 \
  X(UpdateFile, 103, "Update-File")                                 \
  X(GetFile, 104, "Get-File")                                       \
  X(DownloadFile, 105, "Download-File")                             \
  X(ListClient, 106, "List-Client")                                 \
  X(UpdateClient, 107, "Update-Client")                             \
  X(ListContainer, 108, "List-Container")                           \
  X(DisconnectClient, 109, "Disconnect-Client")                     \
  X(GetVolumeByCMSerial, 110, "Get-Volume-By-CMSerial")             \
  X(AddVolumeUsage, 111, "Add-VolumeUsage")                         \
  X(ListVolumeUsage, 112, "List-VolumeUsage")                       \
  X(PutDRStrategy, 113, "Put-DRStrategy")                           \
  X(GetDRStrategy, 114, "Get-DRStrategy")                           \
  X(DeleteDRStrategy, 115, "Delete-DRStrategy")                     \
  X(ListDRStrategy, 116, "List-DRStrategy")                         \
  X(PutDRStrategyItem, 117, "Put-DRStrategyItem")                   \
  X(DeleteDRStrategyItem, 118, "Delete-DRStrategyItem")             \
  X(ListListDRStrategyItem, 119, "List-ListDRStrategyItem")         \
  X(ListListDRStrategyByVolume, 120, "List-ListDRStrategyByVolume") \
  X(ListClientPool, 121, "List-ClientPool")                         \
  X(AddClientPool, 122, "Add-ClientPool")                           \
  X(DeleteClientPool, 123, "Delete-CleintPool")                     \
  X(GetClientPool, 124, "Get-ClientPool")                           \
  X(UpdateClientPool, 125, "Update-ClientPool")                     \
  X(GetGenericVolume, 126, "Get-GenericVolume")                     \
  X(ListOutage, 127, "List-Outage")                                 \
  X(ListDBFile, 128, "List-DBFile")                                 \
  X(ListTransactionStats, 129, "List-TransactionStats")             \
  X(GetMessageDetail, 130, "Get-MessageDetail")                     \
  X(PutMessageDetail, 131, "Put-MessageDetail")                     \
  X(ListMessageDetail, 132, "List-MessageDetail")                   \
  X(ListMessageResponse, 133, "List-MessageResponse")               \
  X(PutMessageResponse, 134, "Put-MessageResponse")                 \
  X(DeleteMessageResponse, 135, "Delete-MessageResponse")           \
  X(GetMessageResponse, 136, "Get-MessageResponse")                 \
  X(ListZoneUsage, 137, "List-ZoneUsage")                           \
  X(ListRepositoryUsage, 138, "List-RepositoryUsage")               \
  X(ListCustomerHealthTotals, 139, "List-CustomerHealthTotals")     \
  X(RenameVolume, 140, "Rename-Volome")                             \
  X(ListRepositoryMoveStats, 141, "List-RepositoryMoveStats")       \
  X(GetIPDetails, 142, "Get-IP-Details")                            \
  X(ListIPDetails, 143, "List-IP-Details")                          \
  X(AddCertificate, 144, "Add-Certificate")                         \
  X(DeleteCertificate, 145, "Delete-Certificate")                   \
  X(ListCertificate, 146, "List-Certificate")                       \
  X(ListCertificateItem, 147, "List-CertificateItem")               \
  X(ListTrackByDate, 148, "List-TrackByDate")                       \
  X(ListDBReplicationSites, 149, "List-DBReplicationSites")         \
  X(ListBarcodeConversions, 150, "List-BarcodeConversions")         \
  X(AddBarcodeConversion, 151, "Add-BarcodeConversion")             \
  X(GetADGroup, 152, "Get-ADGroup")                                 \
  X(PutADGroup, 153, "Put-ADGroup")                                 \
  X(MisscanVolume, 154, "Misscan-Volume")                           \
  X(PutCatalog, 155, "Put-Catalog")                                 \
  X(PutCatalogExtent, 156, "Put-CatalogExtent")                     \
  X(ListCatalogByVolume, 157, "List-CatalogByVolume")               \
  X(ListCatalogExtent, 158, "List-CatalogExtent")                   \
  X(ListAttributeHistory, 159, "List-AttributeHIstory")             \
  X(ListLibrary, 160, "List-Library")                               \
  X(AddFavorite, 161, "Add-Favorite")                               \
  X(DeleteFavorite, 162, "Delete-Favorite")                         \
  X(ListFavorite, 163, "List-Favorite")                             \
  X(ListCatalogUnique, 164, "List-CatalogUnique")                   \
  X(ListCatalogByID, 165, "List-CatalogeByID")                      \
  X(ListGetCatalog, 166, "List-GetCatalog")                         \
  X(ListSSO, 167, "List-SSO")                                       \
  X(GetStock, 168, "Get-Stock")                                     \
  X(PutStock, 169, "Put-Stock")                                     \
  X(AddStockRecord, 170, "Add-StockRecord")                         \
  X(ListStockRecord, 171, "List-StockRecord")                       \
  X(PutBadSlot, 172, "Put-BadSlot")                                 \
  X(ListBadSlots, 173, "List-BadSlots")                             \
  X(PutCatalogFile, 174, "Put-CatalogFile")                         \
  X(ListCatalogFile, 175, "List-CatalogFile")                       \
  X(ListCatalogByFile, 176, "List-CatalogByFile")                   \
  X(GetVolumeExpiry, 177, "Get-VolumeExpiry")                       \
  X(InheritAccess, 178, "Inherit-Access")

// X(identifier, code) for the codes a client sends that have no name ("Unknown Function").
#define KRVO10_UNNAMED_FUNCTION_TABLE(X) X(ZoneSlotUsage, 181)

// The codes by name: KRVO10Fn::ListVolume.
namespace KRVO10Fn {
// Turns a table row into an enumerator, so the first row becomes AddCustomer = 1 with a comma
// behind it. The trailing dots take up the name, which the enum does not need, and let the same
// macro serve the unnamed table, whose rows have just two arguments. Because each row brings its
// own comma, the two tables can follow one another without a separator, and the comma after the
// last row is allowed in an enum. The macro is undefined right after use, so it does not leak into
// files that include this header.
#define KRVO10_FUNCTION_CODE(identifier, code, ...) identifier = code,
// A new named code needs one row in the table: it yields the enumerator here and the text for
// KRVO10StrFunction. A row in the unnamed table yields the enumerator alone. Identifiers must be
// unique, hence ListUsers41 beside ListUsers for the two codes that share a text, but an enum
// accepts the same number twice without complaint. The one-byte type limits codes to 255, and a
// larger one does not compile. Codes 66, 67, 179 and 180 have no enumerator. The enum is unscoped,
// so a code converts to an integer without a cast, while the namespace keeps short identifiers
// such as Ping apart from others.
enum Code : uint8_t {
  KRVO10_FUNCTION_TABLE(KRVO10_FUNCTION_CODE) KRVO10_UNNAMED_FUNCTION_TABLE(KRVO10_FUNCTION_CODE)
};
#undef KRVO10_FUNCTION_CODE
}  // namespace KRVO10Fn

// The name of a function code ("Unknown Function" for codes without one; above 255 as 255).
const char* KRVO10StrFunction(unsigned code);
// The same copied into the caller's buffer (at most size - 1 characters); returns the buffer.
char* KRVO10StrFunction(unsigned code, char* text, size_t size);
