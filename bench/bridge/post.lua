-- A diagnostic line as the shell posts it to the bridge.
wrk.method = "POST"
wrk.body = "bench: una linea de diagnostico del shell"
wrk.headers["Content-Type"] = "text/plain;charset=UTF-8"
