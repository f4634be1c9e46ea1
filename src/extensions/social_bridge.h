// The social-network operations: each is forwarded to the extension class
// "FacebookExtension" when the application carries it (found by selector
// prefix and argument count); without it they do nothing and answer their
// neutral value. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using SocialPairs = std::vector<std::pair<std::string, std::string>>;

void Facebook_Init(const char* applicationId);
// Sends the permissions with "public_profile" appended when none is it.
void Facebook_Login(const std::vector<const char*>& permissions, int32_t loginType);
void Facebook_Logout();
// The class's text; nothing when it is missing.
std::optional<std::string> Facebook_AccessToken();
std::optional<std::string> Facebook_UserId();
// Copies the class's log-in status into buffer (at most size bytes with the
// NUL); the buffer is unchanged without an answer.
void Facebook_LoginStatus(char* buffer, size_t size);
void Facebook_ShowDialog(const char* dialogType, const SocialPairs& pairs, int32_t requestId);
void Facebook_SendInvite(const char* title, const char* message, const char* picture, const char* unused,
                         int32_t requestId);
void Facebook_GraphRequest(const char* path, const char* method, const SocialPairs& pairs, int32_t requestId);
void Facebook_PostMessage(const char* name, const char* caption, const char* message, const char* picture,
                          const char* link, const char* actionName, const char* actionLink);
bool Facebook_CheckPermission(const char* permission);
int32_t Facebook_RequestPermissions(const std::vector<const char*>& permissions, int32_t requestKind);
