// A string-to-string store like the document's local storage, with a size
// quota (in characters of keys and values) and a record of writes.
export class AlmacenFalso {
  constructor({ cuota = Infinity, items = {} } = {}) {
    this.m = new Map(Object.entries(items));
    this.cuota = cuota;
    this.escrituras = [];
  }
  _tamano() {
    let n = 0;
    for (const [k, v] of this.m) n += k.length + v.length;
    return n;
  }
  get length() {
    return this.m.size;
  }
  key(i) {
    return [...this.m.keys()][i] ?? null;
  }
  getItem(k) {
    return this.m.has(k) ? this.m.get(k) : null;
  }
  setItem(k, v) {
    v = String(v);
    const viejo = this.m.has(k) ? k.length + this.m.get(k).length : 0;
    if (this._tamano() - viejo + k.length + v.length > this.cuota) {
      const e = new Error('The quota has been exceeded.');
      e.name = 'QuotaExceededError';
      throw e;
    }
    this.m.set(k, v);
    this.escrituras.push(k);
  }
  removeItem(k) {
    this.m.delete(k);
  }
}
