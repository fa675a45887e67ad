// The npm package "totalword" for import: the same API as index.cjs.
import totalword from './index.cjs';

export const { open, Document, TotalWordError } = totalword;
export default totalword;
