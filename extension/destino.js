// Where the tab list goes: the Zentile application's local bridge, which
// listens on the loopback interface only. Nothing ever leaves the computer.
export const DESTINO = 'http://127.0.0.1:14233/tabs';
