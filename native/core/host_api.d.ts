// What host_api.js finds in the shell's view, for the type checker (scripts/lint).
interface ZentileChannel {
  postMessage(message: string): Promise<string | null | undefined>;
}
interface Window {
  webkit?: { messageHandlers?: { zentile?: ZentileChannel } };
  __ZENTILE__?: unknown;
}
