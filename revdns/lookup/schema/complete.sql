-- Sites/<site>/Data/complete.DB: the visitor traffic of an interactive site, several
-- rows per address.
CREATE TABLE "complete" (
  IP VARCHAR(15),
  Clients INTEGER
);
