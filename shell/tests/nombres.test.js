// Names taken from addresses: a panel's automatic name (also the history
// row's title) and a favorite's name. Domains are cut to their first label;
// machines (IP addresses, localhost) keep their whole host and port.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { hostLocal, nombreSitio } from '../modules/urls.js';
import { nombreFavorito } from '../modules/favoritos.js';

// [address, site name (panel, history), favorite name]
const CASOS = [
  ['https://www.example.com/inbox', 'Example', 'example.com'],
  ['https://mail.example.co.uk/', 'Mail', 'mail.example.co.uk'],
  ['http://127.0.0.1:8000/inbox.html', '127.0.0.1:8000', '127.0.0.1:8000'],
  ['http://127.0.0.1/', '127.0.0.1', '127.0.0.1'],
  // Two local servers on one machine stay apart by their ports.
  ['http://192.168.1.20:8080/a', '192.168.1.20:8080', '192.168.1.20:8080'],
  // URL normalises other IPv4 spellings to four decimals.
  ['http://2130706433:9000/', '127.0.0.1:9000', '127.0.0.1:9000'],
  ['http://[::1]:3000/app', '[::1]:3000', '[::1]:3000'],
  ['http://[2001:db8::7]/', '[2001:db8::7]', '[2001:db8::7]'],
  ['http://localhost:5173/', 'localhost:5173', 'localhost:5173'],
  ['http://LOCALHOST/', 'localhost', 'localhost'],
  ['http://api.localhost:8080/', 'api.localhost:8080', 'api.localhost:8080'],
  // A domain that merely begins with digits is a domain.
  ['https://123.example.com/', '123', '123.example.com'],
  ['https://1.2.3.4.example.com/', '1', '1.2.3.4.example.com'],
  // A default port is not shown (URL drops it).
  ['https://127.0.0.1:443/', '127.0.0.1', '127.0.0.1'],
  ['about:blank', '', 'about:blank'],
  ['not an address', '', 'not an address'],
];

test('names of sites, local machines with host and port', () => {
  for (const [url, sitio, favorito] of CASOS) {
    assert.equal(nombreSitio(url), sitio, `site name of ${url}`);
    assert.equal(nombreFavorito(url), favorito, `favorite name of ${url}`);
  }
});

test('only machines count as local hosts', () => {
  assert.equal(hostLocal('http://10.0.0.1:81/x'), '10.0.0.1:81');
  assert.equal(hostLocal('https://example.com:8443/'), '');
  assert.equal(hostLocal('https://localhost.example.com/'), '');
  assert.equal(hostLocal(null), '');
});
