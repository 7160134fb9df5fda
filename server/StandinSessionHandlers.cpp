// Registration, logon, server identification, access inheritance, ping and password reset.
#include <arpa/inet.h>

#include "StandinHandlers.h"
#include "StandinLog.h"

namespace standin {

// Bytes 4 to 11 of the request become 16 hexadecimal digits. A machine that registers again gets
// another entry, since no earlier one is looked up or replaced.
uint8_t HandleRegisterClient(Context& ctx, Reply&) {
  if (ctx.data.size() != 32) return kBadLength;
  Registration r;
  r.machine = HexOf(ctx.data.data() + 4, 8);
  r.build = GetText(ctx.data.data() + 12, 11);
  r.user = ctx.session.user;
  r.time = ctx.now;
  ctx.state.registrations.push_back(r);
  ctx.changed = true;
  return kOK;
}

uint8_t HandleLogon(Context& ctx, Reply& reply) {
  if (ctx.data.size() != 620) return kBadLength;
  const uint8_t* d = ctx.data.data();
  // The 16-byte field at 8 names the user; when its first byte is zero, the 320-byte field at 44
  // is read instead.
  std::string id = d[8] ? GetText(d + 8, 16) : GetText(d + 44, 320);
  auto it = ctx.state.users.find(id);
  if (id.empty() || it == ctx.state.users.end()) {
    Log(LogLevel::kInfo, "logon refused: unknown user");
    return kUserUndefined;
  }
  User& user = it->second;
  // The value 32 at offset 40 marks a clear password; with other values the 16 bytes at 24 are the
  // digest itself.
  bool clear = GetLE32(d + 40) == 32;
  bool match;
  if (clear) {
    std::string password = GetText(d + 364, 256);
    // A clear password may also sit in those 16 bytes, when the long field is empty.
    if (password.empty()) password = GetText(d + 24, 16);
    match = Md5(password) == user.digest;
  } else {
    match = std::equal(user.digest.begin(), user.digest.end(), d + 24);
  }
  if (!match) {
    Log(LogLevel::kInfo, "logon refused for %s: wrong password", user.id.c_str());
    return kAuthorization;
  }
  reply.data.assign(28, 0);
  // The reply carries the previous logon, so it has to be filled before the two fields are
  // overwritten below.
  PutLE32(reply.data.data(), user.lastLogon);
  PutBE32(reply.data.data() + 8, user.lastAddress);  // network byte order
  if (user.inherit) reply.data[17] |= 0x08;
  user.lastLogon = ctx.now;
  user.lastAddress = ctx.session.peerAddress;
  ctx.session.loggedOn = true;
  // Later requests of the session use this id as their key into the users, for example when a
  // password is reset.
  ctx.session.user = user.id;
  ctx.changed = true;
  return kOK;
}

uint8_t HandleServerId(Context& ctx, Reply& reply) {
  reply.data.assign(1128, 0);
  PutText(reply.data.data() + 20, 20, ctx.state.server.name);
  return kOK;
}

uint8_t HandleInheritAccess(Context& ctx, Reply&) {
  if (ctx.data.size() != 16) return kBadLength;
  auto it = ctx.state.users.find(GetText(ctx.data.data(), 16));
  if (it == ctx.state.users.end()) return kUnknownUser;
  return it->second.inherit ? kOK : kSecurity;
}

uint8_t HandlePing(Context&, Reply&) { return kOK; }

// The rights come from the session's user: the own password needs its old digest, another user's
// needs the admin mark.
uint8_t HandleResetPassword(Context& ctx, Reply&) {
  if (ctx.data.size() != 288) return kBadLength;
  const uint8_t* d = ctx.data.data();
  std::string target = GetText(d, 16);
  std::string password = GetText(d + 32, 256);
  auto self = ctx.state.users.find(ctx.session.user);
  if (self == ctx.state.users.end()) return kUnknownUser;
  User* user = &self->second;
  if (target.empty() || target == ctx.session.user) {
    // Own password: the previous one must come as its digest.
    if (!std::equal(user->digest.begin(), user->digest.end(), d + 16)) return kInvalidPassword;
  } else {
    auto other = ctx.state.users.find(target);
    if (other == ctx.state.users.end()) return kUnknownUser;
    if (!self->second.admin) return kSecurity;
    user = &other->second;
  }
  // This test stands before the first change, so a refused request leaves the user as it was.
  if (password.empty()) return kPasswordDisallowed;
  // Only the digest is kept: the new password is never stored in clear.
  user->password.clear();
  user->digest = Md5(password);
  ctx.changed = true;
  return kOK;
}

}  // namespace standin
