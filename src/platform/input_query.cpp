#include "platform/input_query.h"

#include <cstdlib>
#include <deque>

#include "foundation/async_requests.h"
#include "foundation/ds_mutex.h"
#include "host/dialogs.h"
#include "library/ds_async.h"
#include "network/debug_interface.h"
#include "network/debug_server.h"

namespace {

class CInputQuery : public HTTP_REQ_CONTEXT {
 public:
  CInputQuery(THttpProcess process, THttpCleanup cleanup, EInputQueryKind kind, const char* caption, const char* text,
              const char* defaultText)
      : HTTP_REQ_CONTEXT(nullptr, 0, process, cleanup, nullptr, false), m_kind(kind) {
    if (caption) m_caption = caption;
    if (text) m_text = text;
    if (defaultText) m_default = defaultText;
  }

  EInputQueryKind m_kind;
  int32_t m_pass = 0;     // the asynchronous pass it was queued in or after
  bool m_queued = true;   // in the queue: not yet delivered
  bool m_listed = false;  // in the request list
  std::string m_caption, m_text, m_default;
  std::string m_answer;             // text input, question
  std::string m_user, m_password;   // login
};

// The dialogs not yet delivered, oldest first. Only the oldest (on show, or
// answered and waiting for its delivery) is in the request list; the others
// wait outside it, so the asynchronous pass and each answer cost the same
// however many dialogs wait.
std::deque<CInputQuery*>& Waiting() {
  static std::deque<CInputQuery*>& queue = *new std::deque<CInputQuery*>;  // never destroyed, as the records
  return queue;
}
int32_t g_currentId = -1;
// Asynchronous passes begun, and whether one is running: a dialog queued
// during a pass (by an answer's event) is delivered in the next one, so a
// pass delivers only what waited when it began.
int32_t g_pass = 0;
bool g_inPass = false;
int32_t g_keepAliveDepth = 0;
bool g_keepAliveStarted = false;

CInputQuery* FindRecord(int32_t id) {
  for (CInputQuery* query : Waiting()) {
    if (query->m_ID == id) return query->m_listed ? query : nullptr;
  }
  return nullptr;
}

// The oldest dialog into the request list, at its head.
void ListOldest() {
  if (Waiting().empty() || Waiting().front()->m_listed) return;
  CInputQuery* oldest = Waiting().front();
  if (g_inPass && oldest->m_pass == g_pass) return;
  DsMutexLock lock;
  oldest->m_pNext = HttpRequest_List;
  HttpRequest_List = oldest;
  oldest->m_listed = true;
}

void UnlinkQuery(CInputQuery* query) {
  std::deque<CInputQuery*>& queue = Waiting();
  if (!queue.empty() && queue.front() == query) {
    queue.pop_front();
  } else {
    for (auto it = queue.begin(); it != queue.end(); ++it) {
      if (*it == query) {
        queue.erase(it);
        break;
      }
    }
  }
  query->m_queued = false;
}

// Deletes the dialogs waiting outside the request list; the listed one stays
// to its owner. mapsGone: their header maps went with the containers.
void DropWaiting(bool mapsGone) {
  std::deque<CInputQuery*> waiting;
  waiting.swap(Waiting());
  for (CInputQuery* query : waiting) {
    query->m_queued = false;
    if (query->m_listed) continue;
    if (mapsGone) query->m_HeaderMap = -1;
    delete query;
  }
  g_currentId = -1;
}

// Shows the oldest dialog and, on this platform, takes its answer at once.
void ShowNext() {
  ListOldest();
  if (Waiting().empty() || g_currentId != -1) return;
  CInputQuery* oldest = Waiting().front();
  if (!oldest->m_listed) return;                     // queued in this pass: shown after it
  if (oldest->m_Status == HTTP_STATUS_DONE) return;  // answered, waiting for its delivery
  const int32_t id = oldest->m_ID;
  g_currentId = id;
  SHostDialog dialog;
  dialog.caption = oldest->m_caption;
  dialog.text = oldest->m_text;
  switch (oldest->m_kind) {
    case EInputQueryKind::kText: {
      dialog.kind = EHostDialog::kText;
      dialog.defaultText = oldest->m_default;
      std::string text;
      const bool given = InputQuery_Blocking([&] { return Host_GetString(dialog.caption.c_str(), dialog.text.c_str(),
                                                                         dialog.defaultText.c_str(), text); });
      // The view has only OK: a cancelled prompt gives its field's text as it stood.
      InputQuery_Complete(id, 1, given ? text : dialog.defaultText);
      break;
    }
    case EInputQueryKind::kQuestion: {
      const bool yes = InputQuery_Blocking([&] { return Host_AskQuestion(dialog.caption.c_str(), dialog.text.c_str()); });
      InputQuery_Complete(id, yes ? 1 : 0, yes ? "1" : "0");
      break;
    }
    case EInputQueryKind::kMessage:
      InputQuery_Blocking([&] { Host_ShowMessageCaptioned(dialog.caption.c_str(), dialog.text.c_str()); });
      InputQuery_Complete(id, 0, "OK");
      break;
    case EInputQueryKind::kLogin: {
      std::string user, password;
      const bool given = InputQuery_Blocking(
          [&] { return Host_GetLogin(dialog.caption.c_str(), dialog.text.c_str(), user, password); });
      if (given) {
        InputQuery_CompleteLogin(id, user, password);
      } else {
        InputQuery_CompleteLogin(id, std::string(), std::string());
      }
      break;
    }
  }
  g_currentId = -1;
}

// Completion: the map of the answer, then the next dialog.
int32_t Completed(HTTP_REQ_CONTEXT* record, void*, int32_t* mapIndex) {
  CInputQuery* query = static_cast<CInputQuery*>(record);
  const char* none = nullptr;
  const double id = double(query->m_ID), status = double(query->m_HttpStatus);
  const std::string answer = query->m_answer, user = query->m_user, password = query->m_password;
  switch (query->m_kind) {
    case EInputQueryKind::kText:
    case EInputQueryKind::kQuestion:
      *mapIndex = DsMap_CreateFromPairsV(4, "id", id, none, "result", 0.0, answer.c_str(), "value",
                                         std::atof(answer.c_str()), none, "status", status, none);
      break;
    case EInputQueryKind::kLogin:
      *mapIndex = DsMap_CreateFromPairsV(4, "id", id, none, "username", 0.0, user.c_str(), "password", 0.0,
                                         password.c_str(), "status", status, none);
      break;
    case EInputQueryKind::kMessage:
      *mapIndex = DsMap_CreateFromPairsV(2, "id", id, none, "status", status, none);
      break;
  }
  UnlinkQuery(query);
  query->m_listed = false;  // its owner took it out of the list
  ShowNext();
  return 63;
}

// A record dropped undelivered with the whole request list (the game ended):
// the dialogs waiting behind it go too.
void Dropped(HTTP_REQ_CONTEXT* record) {
  CInputQuery* query = static_cast<CInputQuery*>(record);
  if (query->m_queued) DropWaiting(true);
}

int32_t QueueQuery(EInputQueryKind kind, const char* caption, const char* text, const char* defaultText) {
  CInputQuery* query;
  {
    DsMutexLock lock;
    query = new CInputQuery(Completed, Dropped, kind, caption, text, defaultText);
    // Made at the head of the request list: out of it again until it is the oldest.
    HttpRequest_UnlinkAfter(nullptr, query);
  }
  const int32_t id = query->m_ID;
  query->m_pass = g_pass;
  Waiting().push_back(query);
  if (Waiting().size() == 1) ShowNext();
  return id;
}

}  // namespace

int32_t InputQuery_QueueInput(const char* caption, const char* prompt, const char* defaultText) {
  return QueueQuery(EInputQueryKind::kText, caption, prompt, defaultText);
}
int32_t InputQuery_QueueQuestion(const char* caption, const char* text) {
  return QueueQuery(EInputQueryKind::kQuestion, caption, text, nullptr);
}
int32_t InputQuery_QueueMessage(const char* caption, const char* text) {
  return QueueQuery(EInputQueryKind::kMessage, caption, text, nullptr);
}
int32_t InputQuery_QueueLogin(const char* user, const char* password) {
  return QueueQuery(EInputQueryKind::kLogin, user, password, nullptr);
}

void InputQuery_Complete(int32_t id, int32_t resultStatus, const std::string& text) {
  DsMutexLock lock;
  CInputQuery* query = FindRecord(id);
  if (!query) return;
  query->m_answer = text;
  query->m_HttpStatus = resultStatus;
  query->m_Received = int32_t(text.size() + 1);
  query->m_Status = HTTP_STATUS_DONE;
}

void InputQuery_CompleteLogin(int32_t id, const std::string& user, const std::string& password) {
  DsMutexLock lock;
  CInputQuery* query = FindRecord(id);
  if (!query) return;
  query->m_user = user;
  query->m_password = password;
  query->m_HttpStatus = user.empty() ? 0 : int32_t(user.size() + 1);
  query->m_Received = int32_t(user.size());
  query->m_Status = HTTP_STATUS_DONE;
}

int32_t InputQuery_CurrentId() { return g_currentId; }

int32_t InputQuery_Pending() { return int32_t(Waiting().size()); }

void InputQuery_BeginPass() {
  ++g_pass;
  g_inPass = true;
  ShowNext();
}

void InputQuery_EndPass() {
  g_inPass = false;
  ShowNext();
}

void InputQuery_Reset() { DropWaiting(false); }

void InputQuery_KeepAlive(bool on) {
  if (on) {
    if (g_keepAliveDepth++ == 0 && Debug_IsConnected()) {
      Debug_StartPollThread();
      g_keepAliveStarted = true;
    }
  } else if (--g_keepAliveDepth == 0 && g_keepAliveStarted) {
    Debug_StopPollThread();
    g_keepAliveStarted = false;
  }
}
