-- Sites/<site>/Data/ip.DB: the visitor traffic of a site, several rows per address.
CREATE TABLE "ip" (
  IP VARCHAR(15),
  Clients INTEGER
);
