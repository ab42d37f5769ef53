// What host_api.js finds in the shell's view, for the type checker (scripts/lint).
interface ZentileChannel {
  postMessage(message: string): Promise<string | null | undefined>;
}
// WebView2's channel (Windows): the host answers and notifies by messages.
interface WebView2Channel {
  postMessage(message: unknown): void;
  addEventListener(type: 'message', listener: (e: MessageEvent) => void): void;
}
interface Window {
  webkit?: { messageHandlers?: { zentile?: ZentileChannel } };
  chrome?: { webview?: WebView2Channel };
  __ZENTILE_INTERNAL__?: { dispatch(kind: string, a: string, b: string | null): void };
  __ZENTILE__?: unknown;
}
