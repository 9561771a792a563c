-- wrk script: POST requests with the session cookie and CSRF token of one
-- login (ZEVO_SESSION, ZEVO_CSRF), or plain GETs when they are not set.
local session = os.getenv("ZEVO_SESSION")
if session ~= nil and session ~= "" then
  wrk.method = "POST"
  wrk.headers["Content-Type"] = "application/json"
  wrk.headers["Cookie"] = "zevo_session=" .. session
  wrk.headers["X-CSRF-Token"] = os.getenv("ZEVO_CSRF")
  wrk.body = ""
end

